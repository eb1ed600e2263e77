#include "fetch_warnings.h"

#include "errors.h"
#include "object_ref.h"

namespace zelnora::python {
namespace {

PyObject* g_zelnora_warning = nullptr;
PyObject* g_stale_data_warning = nullptr;
PyObject* g_cache_warning = nullptr;
PyObject* g_missing_files_warning = nullptr;

// The module object is made once per process, so are its classes.
const ExceptionClass kWarningClasses[] = {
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

bool AddWarningClasses(PyObject* module) { return AddExceptionClasses(module, kWarningClasses); }

namespace {

// The line goes to the logger "zelnora" at level INFO, where the program's
// logging configuration decides whether anyone sees it.
bool LogProgress(const std::string& line) {
  ObjectRef logging(PyImport_ImportModule("logging"));
  if (!logging) return false;
  ObjectRef logger(PyObject_CallMethod(logging.get(), "getLogger", "s", "zelnora"));
  if (!logger) return false;
  ObjectRef text(PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace"));
  if (!text) return false;
  ObjectRef logged(PyObject_CallMethod(logger.get(), "info", "sO", "%s", text.get()));
  return static_cast<bool>(logged);
}

}  // namespace

bool IssueNotices(std::span<const FetchNotice> notices) {
  for (const FetchNotice& notice : notices) {
    if (notice.kind == NoticeKind::kProgress) {
      if (!LogProgress(notice.message)) return false;
      continue;
    }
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
