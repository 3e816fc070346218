/*
 * Sets the pattern's name, then sends a change notice that names no sound flag.
 */
#include "edit/command/pattern_name_command.h"

#include "works/bean/pattern.h"

namespace zerlin {

void PatternNameCommand::Apply(const QString& name) {
    pattern()->set_name(name);
    Tell(ModelNotice::What::kPatternChanged);
}

}  // namespace zerlin
