#include "platform/log/log.h"

#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "platform/paths.h"

namespace mykestrix::log {
namespace {

spdlog::level::level_enum to_spd(Level l) {
  switch (l) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

// The process-wide logger: the records of the program and of the pages' log calls.
struct Global {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  Level level = Level::Info;
  Filter filter;
  const void* owner = nullptr;
};

Global& global() {
  // Never destroyed: a task of the runtime may still log while the process exits (after main
  // has returned), and must not find the logger torn down under it.
  static Global* const g = new Global;
  return *g;
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::string> open(const Settings& settings, const void* owner) {
  std::vector<spdlog::sink_ptr> sinks;
  std::optional<std::filesystem::path> file_path;
  for (const auto& target : settings.targets) {
    try {
      switch (target.kind) {
        case Target::Kind::Stdout:
          sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
          break;
        case Target::Kind::Stderr:
          sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
          break;
        case Target::Kind::LogDir:
        case Target::Kind::Folder: {
          std::filesystem::path folder =
              target.kind == Target::Kind::Folder
                  ? target.folder
                  : platform::to_native(platform::known_folder(platform::KnownFolder::AppLog));
          std::error_code ec;
          std::filesystem::create_directories(folder, ec);
          auto file = folder / (target.file_name + ".log");
          sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
              file.string(), static_cast<std::size_t>(settings.max_file_size), 1));
          file_path = file;
          break;
        }
      }
    } catch (const spdlog::spdlog_ex& e) {
      return std::unexpected(fmt::format("cannot open a log target: {}", e.what()));
    }
  }
  auto logger = std::make_shared<spdlog::logger>("mykestrix", sinks.begin(), sinks.end());
  // The target goes into the text (write() puts it in front), so one logger serves all.
  logger->set_pattern("[%Y-%m-%d][%H:%M:%S]%v");
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  auto& g = global();
  std::lock_guard lock(g.mutex);
  g.logger = std::move(logger);
  g.level = settings.level;
  g.filter = settings.filter;
  g.owner = owner;
  return file_path;
}

void close(const void* owner) {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  if (g.owner == owner) {
    if (g.logger) g.logger->flush();
    g.logger.reset();
    g.owner = nullptr;
  }
}

void write(Level level, std::string_view target, std::string_view text) {
  auto& g = global();
  std::shared_ptr<spdlog::logger> logger;
  {
    std::lock_guard lock(g.mutex);
    if (!g.logger || level < g.level) return;
    if (g.filter && !g.filter(Metadata{level, target})) return;
    logger = g.logger;
  }
  static constexpr std::string_view names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
  logger->log(to_spd(level), "[{}][{}] {}", target, names[static_cast<int>(level)], text);
}

void flush() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  if (g.logger) g.logger->flush();
}

}  // namespace mykestrix::log
