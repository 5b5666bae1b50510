// The fuzz targets serve from assets of their own: the program's embedded table stays empty here,
// so a fuzz build needs no art.
#include "embedded.h"

namespace shell::embedded {

const EmbeddedTable& table() {
    static const char* const no_hashes[] = {nullptr};
    static const EmbeddedPage no_pages[] = {{nullptr, nullptr}};
    static const EmbeddedTable empty{nullptr, nullptr, 0, no_hashes, no_pages};
    return empty;
}

}  // namespace shell::embedded
