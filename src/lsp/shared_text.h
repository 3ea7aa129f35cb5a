#pragma once
// A document's text as the analysis holds it: immutable and shared, so a
// text read again unchanged, an open buffer and the syntax tree parsed from
// it are one allocation instead of copies made on every refresh.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace vesk::lsp {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    // A text whose bytes were checked to be UTF-8 when a file was read.
    // Only such a text may stand in for a file's bytes without a new check:
    // an open buffer holds whatever the client sent.
    static SharedText checked_utf8(std::string_view text) {
        SharedText out(text);
        out.checked_utf8_ = true;
        return out;
    }
    bool is_checked_utf8() const { return checked_utf8_; }

    std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return text_ ? text_->size() : 0; }
    bool empty() const { return size() == 0; }

    // The string itself, for a parse to share rather than copy (null when
    // default-constructed).
    const std::shared_ptr<const std::string>& shared() const { return text_; }

    // The same allocation: equal without looking at the bytes.
    bool shares_with(const SharedText& other) const { return text_ == other.text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.shares_with(b) || a.view() == b.view();
    }
    // One overload per kind of plain text, so no comparison needs two conversions.
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }

    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

private:
    std::shared_ptr<const std::string> text_;
    bool checked_utf8_ = false;
};

}  // namespace vesk::lsp
