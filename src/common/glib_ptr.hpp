// Owning pointers for GLib and WebKitGTK objects: each releases its object with the function
// that object is released with, on every path.
#pragma once

#include <memory>

namespace clipsqueeze {

template <auto release> struct GlibRelease {
    template <typename T> void operator()(T* object) const { release(object); }
};

// std::unique_ptr<GBytes, GlibRelease<g_bytes_unref>>, and so on.
template <typename T, auto release> using GlibPtr = std::unique_ptr<T, GlibRelease<release>>;

} // namespace clipsqueeze
