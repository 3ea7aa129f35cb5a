#pragma once
// A directory chain whose full path is longer than the system allows
// (PATH_MAX), built and removed through directory handles, since no single
// path can reach its bottom. Unlike permissions, a path's length bites for
// root too.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::lsp::testing_support {

class TooLongChain {
public:
    // Under `parent`: directories named `name_` nested until the path is past
    // PATH_MAX, with `leaf` (holding `text`) at the bottom.
    TooLongChain(const std::filesystem::path& parent, const std::string& leaf, const std::string& text)
        : leaf_(leaf) {
        const std::size_t levels = PATH_MAX / (name_.size() + 1) + 2;
        int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fds_.push_back(fd);
        for (std::size_t i = 0; i < levels && fd >= 0; ++i) {
            ::mkdirat(fd, name_.c_str(), 0755);
            fd = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            fds_.push_back(fd);
        }
        if (fd >= 0) {
            const int file = ::openat(fd, leaf_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file >= 0) {
                ok_ = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                ::close(file);
            }
        }
    }
    ~TooLongChain() {
        if (!fds_.empty() && fds_.back() >= 0) ::unlinkat(fds_.back(), leaf_.c_str(), 0);
        for (std::size_t i = fds_.size(); i-- > 1;) {
            if (fds_[i] >= 0) ::close(fds_[i]);
            if (fds_[i - 1] >= 0) ::unlinkat(fds_[i - 1], name_.c_str(), AT_REMOVEDIR);
        }
        if (!fds_.empty() && fds_.front() >= 0) ::close(fds_.front());
    }
    TooLongChain(const TooLongChain&) = delete;
    TooLongChain& operator=(const TooLongChain&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }

private:
    std::string name_ = std::string(200, 'n');
    std::string leaf_;
    std::vector<int> fds_;
    bool ok_ = false;
};

}  // namespace vesk::lsp::testing_support
