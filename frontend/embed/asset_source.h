#pragma once
// Writes the C++ source of an embedded asset table from a folder of built files. Used at
// build time by mk_embed_assets; kept as a library so the tests can run it on their own
// folders.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::frontend {

// The "sha256-<base64>" hash of every inline script (a <script> element without a src
// attribute) in an HTML text, in document order.
std::vector<std::string> inline_script_hashes(std::string_view html);

// The source of a translation unit that defines `mykestrix::frontend::embedded_assets()`
// over every regular file below `dist`, keyed by its path relative to `dist` with a leading
// "/" and forward slashes, in path order. Fails naming the file that cannot be read, or
// when `dist` holds no "index.html".
std::expected<std::string, std::string> asset_table_source(const std::filesystem::path& dist);

}  // namespace mykestrix::frontend
