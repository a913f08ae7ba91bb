#pragma once
// The download engine: one task per started or resumed download. It fetches the URL with
// one GET (a range request continuing the partial file "{save_path}.part" when that file
// came from the same URL), keeps the record and the pages up to date and renames the partial
// file at the end. When a SHA-256 digest is expected it is checked on the partial file first:
// a file that does not match never replaces a same-named file already there (it stays the
// partial file beside it, without a sidecar).
//
// The partial file has a sidecar, "{save_path}.part.source", holding the SHA-256 of the URL
// it came from: a partial file of another URL is started again from 0, never continued.
// The catalogue's key is added to the request (never to the record) only while the request
// goes to the catalogue's own origin.
#include <string>

#include "downloads/download_manager.h"
#include "error/app_error.h"
#include "platform/shell/app.h"

namespace mykestrix::downloads {

enum class TaskOrigin { StartDownload, ResumeDownload };

inline constexpr std::string_view USER_AGENT = "Mozilla/5.0 MyKestrix/1.0";
inline constexpr std::string_view UNAVAILABLE_TEXT =
    "Download service is currently unavailable. Please try again later.";

// Ends with success for a completed, paused or cancelled download and for a digest mismatch.
AppResult<void> run_download(const shell::App& app, const DownloadManager& manager, const std::string& id,
                             const std::string& url);

// Runs run_download and records its failure ("Failed" with the error's text).
void download_task(const shell::App& app, const DownloadManager& manager, const std::string& id, const std::string& url,
                   TaskOrigin origin);

// The partial file and its sidecar for a save path (Windows path text).
std::string partial_path(const std::string& save_path);
std::string partial_source_path(const std::string& save_path);

}  // namespace mykestrix::downloads
