#pragma once
// `file` URIs and file-system paths.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::lsp {

// True when `text` parses as a URI with a scheme (the form every document
// URI from the client must have).
bool is_absolute_uri(std::string_view text);

// The absolute path named by a `file` URI (host empty or "localhost",
// percent-escapes decoded); none for any other URI.
std::optional<std::filesystem::path> file_uri_to_path(std::string_view uri);

// Percent-decoding of one path segment, as `file_uri_to_path` reads each;
// a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The `file` URI of an absolute path; none for a relative path.
std::optional<std::string> path_to_file_uri(const std::filesystem::path& path);

// Appends `name`, one file name (not empty, no '/' and no NUL), escaped as
// `path_to_file_uri` escapes each name of a path: the URI of a directory, a
// '/' and this give the URI of the file in it. False (and nothing appended)
// for a name that is not one.
bool append_file_uri_name(std::string& uri, const std::string& name);

}  // namespace vesk::lsp
