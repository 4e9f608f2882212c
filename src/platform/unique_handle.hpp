// An owned Windows handle: closed exactly once, on every path (Windows files only).
#pragma once

#include <utility>
#include <windows.h>

namespace clipsqueeze::platform {

// Owns one handle and closes it on destruction, on reset, or when another is moved in. Null means
// empty, and moving leaves the source empty.
class UniqueHandle {
public:
    UniqueHandle() = default;
    // CreateFileW fails with INVALID_HANDLE_VALUE, other calls with null; folding both into null
    // leaves callers one test.
    explicit UniqueHandle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return m_handle; }
    // The address lets an API store a handle directly, past the constructor's folding, so reset
    // checks for both values.
    HANDLE* out() {
        reset();
        return &m_handle;
    }
    void reset() {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

} // namespace clipsqueeze::platform
