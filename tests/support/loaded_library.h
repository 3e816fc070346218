// Whether this process has mapped a shared library whose path contains `name`.
#pragma once
#include <link.h>

#include <cstring>

namespace zerlin::testing {

inline bool LibraryLoaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->name) != nullptr) {
                s->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

}  // namespace zerlin::testing
