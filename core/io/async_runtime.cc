/*
 * Starts and stops the worker pool behind AsyncRuntime, and turns failures met by Start and
 * BlockOn into Io errors. A system error code is kept when the exception carries one; otherwise
 * the exception's text is used.
 */
#include "io/async_runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace zelnora {

Result<std::shared_ptr<AsyncRuntime>> AsyncRuntime::Start(std::size_t worker_count) {
  // hardware_concurrency may report 0 when it cannot tell, so max keeps at least one worker.
  if (worker_count == 0) worker_count = std::max(1u, std::thread::hardware_concurrency());
  try {
    return std::shared_ptr<AsyncRuntime>(new AsyncRuntime(worker_count));
  } catch (const std::system_error& error) {
    return Fail(CoreError::Io(error.code()));
  } catch (const std::exception& error) {
    return Fail(CoreError::Io(std::string(error.what())));
  }
}

AsyncRuntime::AsyncRuntime(std::size_t worker_count) : worker_count_(worker_count), pool_(worker_count) {}

AsyncRuntime::~AsyncRuntime() {
  // Stop comes before join because join alone would wait for every queued task, while stop
  // abandons the unfinished ones.
  pool_.stop();
  pool_.join();
}

CoreError AsyncRuntime::CalledFromWorker() {
  return CoreError::Io(std::string("espera bloqueante chamada de dentro de uma thread do runtime assíncrono"));
}

CoreError AsyncRuntime::Escaped(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return CoreError::Io(error.code());
  } catch (const std::exception& error) {
    return CoreError::Io(fmt::format("falha interna do runtime assíncrono: {}", error.what()));
  } catch (...) {
    return CoreError::Io(std::string("falha interna do runtime assíncrono"));
  }
}

}  // namespace zelnora
