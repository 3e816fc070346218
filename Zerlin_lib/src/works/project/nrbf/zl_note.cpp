/*
 * Defaults the note's special members out of line, all memberwise, so a new field needs no change
 * here.
 */
#include "works/project/nrbf/zl_note.h"

namespace QNrbf {

ZLNote::ZLNote() = default;
ZLNote::ZLNote(const ZLNote& other) = default;
ZLNote::ZLNote(ZLNote&& other) noexcept = default;
ZLNote& ZLNote::operator=(const ZLNote& other) = default;
ZLNote& ZLNote::operator=(ZLNote&& other) noexcept = default;
ZLNote::~ZLNote() = default;

}  // namespace QNrbf
