// file URIs to paths, as used for workspace roots.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lsp/uri.h"

namespace vesk::lsp {
namespace {

// Only the file scheme converts, matched without regard to case, and only with an empty or
// "localhost" authority. Percent escapes decode to raw bytes, so "%C3%A9" becomes two bytes.
// Another host, another scheme, a non-URI or an empty string gives nullopt.
TEST(FileUriTest, ConvertsLocalFileUrisOnly) {
    struct Case {
        std::string uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/me/project", "/home/me/project"},
        {"file:///home/me/my%20project/", "/home/me/my project/"},
        {"file://localhost/srv/x", "/srv/x"},
        {"FILE:///upper/scheme", "/upper/scheme"},
        {"file:///", "/"},
        {"file:///caf%C3%A9", "/caf\xC3\xA9"},
        {"file://otherhost/srv/x", std::nullopt},
        {"untitled:Untitled-1", std::nullopt},
        {"https://example.invalid/x", std::nullopt},
        {"not a uri", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = file_uri_to_path(c.uri);
        // Comparing path->string() with nullopt carried through lets a missing result match an
        // expected nullopt.
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path) << c.uri;
    }
}

// A path turns into a URI and back to the same path, with its space and non-ASCII bytes intact. A
// relative path has no URI at all.
TEST(FileUriTest, PathRoundTripsThroughUri) {
    const std::filesystem::path path = "/tmp/a dir/caf\xC3\xA9.vesk";
    const auto uri = path_to_file_uri(path);
    ASSERT_TRUE(uri.has_value());
    // rfind starting at position 0 works as a starts-with check.
    EXPECT_EQ(uri->rfind("file:///", 0), 0u) << *uri;
    EXPECT_EQ(file_uri_to_path(*uri), path);
    EXPECT_FALSE(path_to_file_uri("relative/path"));
}

TEST(FileUriTest, PathsBecomePercentEncodedUris) {
    // The form editors send, so a disk file and its open buffer share a key.
    struct Case {
        std::string path;
        std::string uri;
    };
    // The escaped characters are space, non-ASCII bytes, '%' itself ("100%" becomes "100%25"), and
    // '#' and '?', which would otherwise start a fragment or a query.
    const Case cases[] = {
        {"/p/a.vesk", "file:///p/a.vesk"},
        {"/p/my dir/a.vesk", "file:///p/my%20dir/a.vesk"},
        {"/p/caf\xC3\xA9.vesk", "file:///p/caf%C3%A9.vesk"},
        {"/p/100%.vesk", "file:///p/100%25.vesk"},
        {"/p/a#b?.vesk", "file:///p/a%23b%3F.vesk"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_to_file_uri(c.path), c.uri) << c.path;
        // Each row is checked in both directions, so decoding must exactly undo this encoding.
        EXPECT_EQ(file_uri_to_path(c.uri), std::filesystem::path(c.path)) << c.uri;
    }
}

// The scan names a file by its directory's URI and its escaped name; that
// must be the URI of the whole path, for every byte a name can hold and
// whatever the directory's path looks like.
TEST(FileUriTest, DirectoryUriAndEscapedNameMakeTheFileUri) {
    // The names include spaces, reserved characters, bytes that are not valid UTF-8, and the dot
    // names. The loop below adds every byte value from 1 to 255 except '/', each placed between
    // "x" and "y".
    std::vector<std::string> names = {"a.vesk", "odd name.vesk", "100%.vesk", "a#b?.vesk", "caf\xC3\xA9.vesk",
                                      "bad\xFF\xC3.vesk", ".", "..", "...", "~-_.vesk"};
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '/') names.push_back("x" + std::string(1, static_cast<char>(byte)) + "y");
    }
    // These directories have doubled slashes, dot segments and characters that need escaping. The
    // directory URI plus the name must still equal the URI of the plainly joined path, with no
    // normalising on either side.
    const std::vector<std::string> directories = {"/", "/p", "/p/", "/p//q", "/p/./q", "/p/../q", "/my dir/caf\xC3\xA9",
                                                  "/100%/a#b"};
    for (const std::string& directory : directories) {
        std::string prefix = *path_to_file_uri(directory);
        // Adds a separator only when the directory's URI does not already end in one.
        if (!prefix.ends_with('/')) prefix += '/';
        for (const std::string& name : names) {
            std::string uri = prefix;
            ASSERT_TRUE(append_file_uri_name(uri, name)) << name;
            // The expected path joins with exactly one slash, like the prefix rule above. For
            // example, "/p/" and "a.vesk" give "/p/a.vesk", and so do "/p" and "a.vesk".
            const std::string path = directory.ends_with('/') ? directory + name : directory + "/" + name;
            EXPECT_EQ(uri, path_to_file_uri(path)) << path;
        }
    }
    // Not one name: nothing is appended.
    for (const std::string& bad : {std::string(), std::string("a/b"), std::string("a\0b", 3)}) {
        // An empty name, a name holding '/', and a name holding a NUL byte are all refused. The
        // URI must then be unchanged, so a failed append leaves no partial text.
        std::string uri = "file:///p/";
        EXPECT_FALSE(append_file_uri_name(uri, bad));
        EXPECT_EQ(uri, "file:///p/");
    }
}

// A scheme is what makes a URI absolute: "untitled:" counts, but a bare absolute path or an empty
// string does not.
TEST(FileUriTest, AbsoluteUriNeedsAScheme) {
    EXPECT_TRUE(is_absolute_uri("file:///a"));
    EXPECT_TRUE(is_absolute_uri("untitled:Untitled-1"));
    EXPECT_FALSE(is_absolute_uri("/a/b"));
    EXPECT_FALSE(is_absolute_uri(""));
}

}  // namespace
}  // namespace vesk::lsp
