#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/fetch_pipeline.h"

namespace zelnora {

/// One fetch of `request` per year of `years`, in order, one after another
/// (a year given twice is fetched twice). The batches of every year follow
/// each other in year order; the manifest lists the sources and steps of
/// every year in that order and records all the years asked. The first
/// year that fails ends the whole with its error; the notices of the years
/// fetched until then are kept.
asio::awaitable<FetchReport> RunMultiYearFetch(std::shared_ptr<const EngineCore> core, FetchRequest request,
                                               FetchOptions options, std::vector<std::uint16_t> years);

}  // namespace zelnora
