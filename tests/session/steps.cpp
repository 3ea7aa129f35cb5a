/*
 * Turns a session step into one line of space-separated fields and back, and into a shorter
 * summary for logs. Every string field is written by escape, which never emits a space, so Fields
 * can split a line on spaces and hand the fields out in order. decode_step reads them in the same
 * order encode_step wrote them and rejects a line with a bad or leftover field. Kind and request
 * names come from tables built from the same lists as the enums, so a name's index is its enum
 * value. describe_step's output is meant for reading and cannot be decoded.
 */
#include "session/steps.h"

#include <charconv>

namespace vesk::session {
namespace {

// Built from the same list that declares StepKind, so entry i names the kind whose value is i;
// kind_name and kind_named rely on this.
constexpr std::string_view kStepNames[] = {
#define X(name) #name,
    VESK_SESSION_STEP_KINDS(X)
#undef X
};
// Built in the same order as RequestKind, for request_name and for decoding.
constexpr std::string_view kRequestNames[] = {
#define X(name) #name,
    VESK_SESSION_REQUEST_KINDS(X)
#undef X
};

// Every string is written as a quote followed by its bytes, with '%', white
// space, control bytes and bytes above 0x7e escaped as %XX. The quote keeps
// the empty string visible as a field.
std::string escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "'";
    // A lower bound only: each escaped byte takes three characters instead of one.
    out.reserve(text.size() + 1);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A space (0x20) becomes %20 and '%' becomes %25, so no field ever holds a space and every
        // '%' in a field starts an escape. A quote inside the text is left as is, since only the
        // leading quote is special to unescape.
        if (byte <= 0x20 || byte >= 0x7f || byte == '%') {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Accepts lower-case hex digits as well, though escape writes only upper case; -1 marks a
// character that is not a hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view field) {
    // A field that does not start with the quote is not a string; the quote alone decodes to the
    // empty string.
    if (field.empty() || field.front() != '\'') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < field.size(); ++i) {
        if (field[i] != '%') {
            out.push_back(field[i]);
            continue;
        }
        // Needs two characters after the '%'. In a field of size 4 made of a quote, '%', '4' and
        // '1', i is 1 and i + 2 is 3, which is in range; a trailing '%' or '%4' fails.
        if (i + 2 >= field.size()) return std::nullopt;
        const int high = hex_value(field[i + 1]);
        const int low = hex_value(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Reads the fields of one line in order; any malformed field fails the line.
class Fields {
public:
    explicit Fields(std::string_view line) {
        std::size_t at = 0;
        // Splits on single spaces and drops empty pieces, so two spaces in a row count as one
        // separator; when no space is left, end is the line's size and at moves past it, which
        // stops the loop.
        while (at < line.size()) {
            const std::size_t space = line.find(' ', at);
            const std::size_t end = space == std::string_view::npos ? line.size() : space;
            if (end > at) fields_.push_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
    // True only once every field has been taken; decode_step uses it to refuse trailing fields.
    bool done() const { return next_ == fields_.size(); }
    std::optional<std::string_view> word() {
        if (next_ >= fields_.size()) return std::nullopt;
        return fields_[next_++];
    }
    std::optional<std::string> text() {
        const auto field = word();
        return field ? unescape(*field) : std::nullopt;
    }
    std::optional<std::uint32_t> number() {
        const auto field = word();
        if (!field) return std::nullopt;
        std::uint32_t value = 0;
        // from_chars for an unsigned type takes no sign, and a value above the uint32 range
        // reports an error, so both fail.
        const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value);
        // The end check refuses a field with trailing characters, such as 12x.
        if (error != std::errc() || end != field->data() + field->size()) return std::nullopt;
        return value;
    }
    std::optional<Place> place() {
        // Both numbers are read in turn, line first.
        const auto line = number();
        const auto character = number();
        if (!line || !character) return std::nullopt;
        return Place{*line, *character};
    }

private:
    std::vector<std::string_view> fields_;
    std::size_t next_ = 0;
};

template <class Kind, std::size_t N>
std::optional<Kind> kind_named(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        // The position in the table becomes the enum value.
        if (names[i] == name) return static_cast<Kind>(i);
    }
    return std::nullopt;
}

std::string place_text(Place at) { return std::to_string(at.line) + " " + std::to_string(at.character); }

std::string abbreviate(std::string_view text) {
    // Only the first 60 bytes are escaped and shown; a longer text gets its full byte count
    // appended.
    constexpr std::size_t kShown = 60;
    std::string out = escape(text.substr(0, kShown));
    if (text.size() > kShown) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string_view kind_name(StepKind kind) { return kStepNames[static_cast<int>(kind)]; }
std::string_view request_name(RequestKind kind) { return kRequestNames[static_cast<int>(kind)]; }

std::string encode_step(const Step& step) {
    // Example: a rename of root/a.vesk to root/b.vesk is written as rename 'root/a.vesk
    // 'root/b.vesk, and a change with one whole-text replacement by x y as change 'root/a.vesk 1
    // full 'x%20y.
    std::string out(kind_name(step.kind));
    switch (step.kind) {
        case StepKind::write:
        case StepKind::open:
            return out + " " + escape(step.name) + " " + escape(step.text);
        case StepKind::remove:
        case StepKind::close:
            return out + " " + escape(step.name);
        case StepKind::rename:
            return out + " " + escape(step.name) + " " + escape(step.other);
        case StepKind::change:
            // The change count comes before the changes so the decoder knows how many to read;
            // each change is either range followed by two places, or full, and then its text.
            out += " " + escape(step.name) + " " + std::to_string(step.changes.size());
            for (const Change& change : step.changes) {
                if (change.range) {
                    out += " range " + place_text(change.range->first) + " " + place_text(change.range->second);
                } else {
                    out += " full";
                }
                out += " " + escape(change.text);
            }
            return out;
        case StepKind::request:
            // Field order: request name, document, place, 0 or 1 for the flag, then other.
            return out + " " + std::string(request_name(step.request)) + " " + escape(step.name) + " " +
                   place_text(step.at) + " " + (step.flag ? "1" : "0") + " " + escape(step.other);
        case StepKind::refresh:
            return out;
    }
    return out;
}

std::optional<Step> decode_step(std::string_view line) {
    Fields fields(line);
    const auto head = fields.word();
    if (!head) return std::nullopt;
    const auto kind = kind_named<StepKind>(kStepNames, *head);
    if (!kind) return std::nullopt;
    Step step;
    step.kind = *kind;
    // Stores a text field into its target and reports whether one was there and unescaped.
    const auto take = [&](std::string& into) {
        auto value = fields.text();
        if (value) into = std::move(*value);
        return value.has_value();
    };
    bool ok = true;
    switch (step.kind) {
        case StepKind::write:
        case StepKind::open:
            ok = take(step.name) && take(step.text);
            break;
        case StepKind::remove:
        case StepKind::close:
            ok = take(step.name);
            break;
        case StepKind::rename:
            ok = take(step.name) && take(step.other);
            break;
        case StepKind::change: {
            ok = take(step.name);
            const auto count = ok ? fields.number() : std::nullopt;
            ok = ok && count.has_value();
            // A count larger than the changes present fails when word() runs out, since an empty
            // optional equals neither range nor full; a smaller count leaves fields over, which
            // done() then refuses.
            for (std::uint32_t i = 0; ok && i < *count; ++i) {
                Change change;
                const auto form = fields.word();
                if (form == "range") {
                    const auto start = fields.place();
                    const auto end = start ? fields.place() : std::nullopt;
                    ok = end.has_value();
                    if (ok) change.range = std::pair{*start, *end};
                } else {
                    ok = form == "full";
                }
                ok = ok && take(change.text);
                // A partly read change is kept only in a step that is then thrown away.
                step.changes.push_back(std::move(change));
            }
            break;
        }
        case StepKind::request: {
            const auto name = fields.word();
            const auto request = name ? kind_named<RequestKind>(kRequestNames, *name) : std::nullopt;
            ok = request.has_value() && take(step.name);
            const auto at = ok ? fields.place() : std::nullopt;
            const auto flag = at ? fields.number() : std::nullopt;
            // Any nonzero flag number reads as true, so 2 decodes the same as 1.
            ok = flag.has_value() && take(step.other);
            if (ok) {
                step.request = *request;
                step.at = *at;
                step.flag = *flag != 0;
            }
            break;
        }
        case StepKind::refresh:
            break;
    }
    if (!ok || !fields.done()) return std::nullopt;
    return step;
}

std::string describe_step(const Step& step) {
    // Uses separators such as -> and .. and shows the flag only as +decl, so the result is not a
    // line decode_step accepts.
    std::string out(kind_name(step.kind));
    switch (step.kind) {
        case StepKind::write:
        case StepKind::open:
            return out + " " + escape(step.name) + " " + abbreviate(step.text);
        case StepKind::remove:
        case StepKind::close:
            return out + " " + escape(step.name);
        case StepKind::rename:
            return out + " " + escape(step.name) + " -> " + escape(step.other);
        case StepKind::change:
            out += " " + escape(step.name);
            for (const Change& change : step.changes) {
                out += change.range ? " [" + place_text(change.range->first) + " .. " +
                                          place_text(change.range->second) + "]"
                                    : std::string(" [full]");
                out += " " + abbreviate(change.text);
            }
            return out;
        case StepKind::request:
            return out + " " + std::string(request_name(step.request)) + " " + escape(step.name) + " at " +
                   place_text(step.at) + (step.flag ? " +decl" : "") + " " + abbreviate(step.other);
        case StepKind::refresh:
            return out;
    }
    return out;
}

}  // namespace vesk::session
