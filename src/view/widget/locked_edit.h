#pragma once
#include "document/document.h"

namespace zerlin {

/// Runs `change` under `document`'s model lock and hands back what it returns: for the model
/// changes a screen makes itself (a gesture's preview before its command, a setting kept off the
/// history). The lock is gone again before the caller pushes a command, whose redo takes it anew.
template <typename Change>
auto LockedEdit(const Document& document, Change change) {
    const DocumentLock lock = document.Lock();
    return change();
}

}  // namespace zerlin
