// A pointer a C library handed out, owned until its owner goes out of scope and then given back
// to that library's own release function, on every path out of a function.
#pragma once

#include <memory>

namespace decode {

// The deleter of Owned: calls Release on the pointer.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* pointer) const {
        Release(pointer);
    }
};

// A unique_ptr to a T that Release frees.
template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace decode
