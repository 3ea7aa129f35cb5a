/*
 * Converts between `file` URIs and local paths with uriparser. `ParsedUri` owns one parse result
 * for a single call, and `range_text` turns the library's pointer pairs into views. Paths are
 * rebuilt segment by segment, and each segment's escapes are decoded only after the split.
 * Escaping in the other direction is left to `uriUnixFilenameToUriStringA`, for whole absolute
 * paths and for single names alike.
 */
#include "lsp/uri.h"
#include "lsp/utf8.h"

#include <memory>
#include <vector>

#include <uriparser/Uri.h>

namespace vesk::lsp {

namespace {

std::string_view range_text(const UriTextRangeA& range) {
    // A range the parser left unset reads as empty, for example a URI with no host.
    if (range.first == nullptr || range.afterLast == nullptr) return {};
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The two hex digits must lie inside the text: "a%41" gives "aA", while a trailing "%4" or
        // "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

// RAII holder for a parsed URI.
class ParsedUri {
public:
    // The text is copied into `text_` before parsing because the parse result points into that
    // buffer; copying the object would leave those pointers dangling, hence the deleted copy.
    explicit ParsedUri(std::string_view text) : text_(text) {
        const char* error = nullptr;
        ok_ = uriParseSingleUriExA(&uri_, text_.data(), text_.data() + text_.size(), &error) == URI_SUCCESS;
    }
    ~ParsedUri() { uriFreeUriMembersA(&uri_); }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool ok() const { return ok_; }
    const UriUriA& get() const { return uri_; }

private:
    std::string text_;  // uriparser points into this buffer
    UriUriA uri_{};
    bool ok_ = false;
};

}  // namespace

bool is_absolute_uri(std::string_view text) {
    const ParsedUri uri(text);
    return uri.ok() && !range_text(uri.get().scheme).empty();
}

std::optional<std::filesystem::path> file_uri_to_path(std::string_view text) {
    const ParsedUri parsed(text);
    if (!parsed.ok()) return std::nullopt;
    const UriUriA& uri = parsed.get();
    if (!equals_ignoring_ascii_case(range_text(uri.scheme), "file")) return std::nullopt;
    // Only a local file: no host, or the one name that means this machine.
    const std::string_view host = range_text(uri.hostText);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
    // Without any authority, only an absolute path is accepted, so an opaque form such as
    // "file:foo" gives none.
    if (uri.hostText.first == nullptr && uri.absolutePath != URI_TRUE) return std::nullopt;

    std::string path;
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
        path.push_back('/');
        path += percent_decode(range_text(segment->text));
    }
    // A URI with no path segments names the root directory.
    if (path.empty()) path.push_back('/');
    // A decoded "%00" would put a NUL inside the path, so such a URI is refused.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::string> path_to_file_uri(const std::filesystem::path& path) {
    const std::string native = path.string();
    if (!path.is_absolute() || native.find('\0') != std::string::npos) return std::nullopt;
    std::vector<char> buffer(7 + 3 * native.size() + 1);
    if (uriUnixFilenameToUriStringA(native.c_str(), buffer.data()) != URI_SUCCESS) return std::nullopt;
    return std::string(buffer.data());
}

bool append_file_uri_name(std::string& uri, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
    // A relative name converts to its escaped self: the same escaping the
    // library applies to each name of an absolute path.
    const std::size_t at = uri.size();
    // The same worst case without the scheme prefix: three bytes per name byte plus the
    // terminator. It is written straight into the tail of `uri`.
    uri.resize(at + 3 * name.size() + 1);
    if (uriUnixFilenameToUriStringA(name.c_str(), uri.data() + at) != URI_SUCCESS) {
        uri.resize(at);
        return false;
    }
    // Shrinks the string to what the library wrote, dropping the spare bytes and the terminator.
    uri.resize(at + std::char_traits<char>::length(uri.data() + at));
    return true;
}

}  // namespace vesk::lsp
