// What `serialize` accepts, for type names source text cannot all spell
// (a "+" width, widths past 32 bits, a bare "int"): the width reading must
// accept what it cannot read rather than invent a width.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/types/descriptor.h"
#include "core/validate/functions.h"

namespace vesk::core::validate {
namespace {

using types::TypeId;
using types::TypeTable;

// One case: its test name, a function that builds the argument type in the table it is given, and
// the exact message `serialize_rejection` must return, or `std::nullopt` when the type is
// accepted.
struct SerializeCase {
    const char* name;
    TypeId (*make)(TypeTable&);
    std::optional<std::string> rejection;
};

// This lets gtest print a case by its name in failure output.
std::ostream& operator<<(std::ostream& os, const SerializeCase& c) { return os << c.name; }

class SerializeRejection : public ::testing::TestWithParam<SerializeCase> {};

TEST_P(SerializeRejection, ReadsTheWidth) {
    TypeTable table;
    const SerializeCase& c = GetParam();
    // The type is built in the same table that is checked, so its `TypeId` refers to that table.
    EXPECT_EQ(serialize_rejection(table, c.make(table)), c.rejection);
}

// This is the prefix for kinds that `serialize` never takes; each case appends the type's name in
// backticks.
const std::string kUnsupported =
    "`serialize` argument must be an `intN`/`uintN` of byte-multiple width, `float32`, or `float64`, got ";

// This is the message for a width that is read but is not a multiple of 8. For example, ("uint12",
// "12") gives "... but `uint12` is 12 bits; use ...".
std::string not_whole(const std::string& type, const std::string& width) {
    return "`serialize` needs a whole number of bytes, but `" + type + "` is " + width +
           " bits; use a width that is a multiple of 8";
}

// "uint+12" and "uint0012" both read as width 12 and are rejected, and "int0" reads as 0, a
// multiple of 8, so it is accepted. A bare "int", "uint+", a width past 32 bits and "int12x" have
// no readable width and are accepted.
INSTANTIATE_TEST_SUITE_P(
    Types, SerializeRejection,
    ::testing::Values(
        SerializeCase{"Uint8", [](TypeTable& t) { return t.primitive("uint8"); }, std::nullopt},
        SerializeCase{"Int64", [](TypeTable& t) { return t.primitive("int64"); }, std::nullopt},
        SerializeCase{"Float32", [](TypeTable& t) { return t.primitive("float32"); }, std::nullopt},
        SerializeCase{"Float64", [](TypeTable& t) { return t.primitive("float64"); }, std::nullopt},
        SerializeCase{"Uint12", [](TypeTable& t) { return t.primitive("uint12"); }, not_whole("uint12", "12")},
        SerializeCase{"Int7", [](TypeTable& t) { return t.primitive("int7"); }, not_whole("int7", "7")},
        SerializeCase{"PlusWidth", [](TypeTable& t) { return t.primitive("uint+12"); }, not_whole("uint+12", "12")},
        SerializeCase{"ZeroWidth", [](TypeTable& t) { return t.primitive("int0"); }, std::nullopt},
        SerializeCase{"LeadingZeros", [](TypeTable& t) { return t.primitive("uint0012"); },
                      not_whole("uint0012", "12")},
        SerializeCase{"BareInt", [](TypeTable& t) { return t.primitive("int"); }, std::nullopt},
        SerializeCase{"PlusOnly", [](TypeTable& t) { return t.primitive("uint+"); }, std::nullopt},
        SerializeCase{"WidthPast32Bits", [](TypeTable& t) { return t.primitive("uint4294967297"); }, std::nullopt},
        SerializeCase{"TrailingLetters", [](TypeTable& t) { return t.primitive("int12x"); }, std::nullopt},
        SerializeCase{"Bit", [](TypeTable& t) { return t.bit(); }, kUnsupported + "`bit`"},
        SerializeCase{"String", [](TypeTable& t) { return t.string(); }, kUnsupported + "`string`"},
        SerializeCase{"Array", [](TypeTable& t) { return t.array(t.primitive("uint8")); }, kUnsupported + "`uint8[]`"},
        SerializeCase{"Optional", [](TypeTable& t) { return t.optional(t.primitive("uint8")); },
                      kUnsupported + "`Optional<uint8>`"},
        SerializeCase{"Named", [](TypeTable& t) { return t.named(std::nullopt, "Order"); }, kUnsupported + "`Order`"}),
    [](const ::testing::TestParamInfo<SerializeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::core::validate
