#include "fetch_warnings.h"

namespace zelnora::python {
namespace {

PyObject* g_zelnora_warning = nullptr;
PyObject* g_stale_data_warning = nullptr;
PyObject* g_cache_warning = nullptr;
PyObject* g_missing_files_warning = nullptr;

struct WarningClass {
  const char* name;
  const char* doc;
  PyObject** base;
  PyObject** type;
};

// The module object is made once per process, so are its classes.
const WarningClass kWarningClasses[] = {
    {"zelnora.ZelnoraWarning", "Aviso do Zelnora sobre uma busca que, ainda assim, entregou dados.",
     &PyExc_UserWarning, &g_zelnora_warning},
    {"zelnora.StaleDataWarning",
     "Os dados vieram do cache local porque nenhum servidor respondeu; a mensagem diz quando o snapshot foi criado e "
     "por que os servidores falharam.",
     &g_zelnora_warning, &g_stale_data_warning},
    {"zelnora.CacheWarning",
     "O cache local não pôde ser usado ou gravado (snapshot inválido, catálogo danificado, disco cheio ou somente "
     "leitura); a busca seguiu sem ele.",
     &g_zelnora_warning, &g_cache_warning},
    {"zelnora.MissingFilesWarning",
     "Arquivos que não existem ficaram de fora do resultado: meses ainda não publicados, ou arquivos ausentes "
     "ignorados a pedido (on_missing=\"skip\"); a mensagem nomeia cada um.",
     &g_zelnora_warning, &g_missing_files_warning},
};

}  // namespace

bool AddWarningClasses(PyObject* module) {
  for (const WarningClass& warning : kWarningClasses) {
    if (*warning.type == nullptr) {
      *warning.type = PyErr_NewExceptionWithDoc(warning.name, warning.doc, *warning.base, nullptr);
      if (*warning.type == nullptr) return false;
    }
    const char* plain_name = warning.name + sizeof("zelnora.") - 1;
    if (PyModule_AddObjectRef(module, plain_name, *warning.type) < 0) return false;
  }
  return true;
}

bool IssueNotices(std::span<const FetchNotice> notices) {
  for (const FetchNotice& notice : notices) {
    PyObject* category = notice.kind == NoticeKind::kStaleData      ? g_stale_data_warning
                         : notice.kind == NoticeKind::kMissingFiles ? g_missing_files_warning
                                                                    : g_cache_warning;
    // Level 1 is the innermost Python frame: the code that called the
    // fetch, since the module's own functions have no frame.
    if (PyErr_WarnEx(category, notice.message.c_str(), 1) < 0) return false;
  }
  return true;
}

}  // namespace zelnora::python
