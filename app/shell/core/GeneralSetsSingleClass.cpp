#include "app/shell/core/GeneralSetsSingleClass.h"

namespace zo::shell {

GeneralSetsSingleClass& GeneralSetsSingleClass::shareGeneralSetsSingleClass() {
  static GeneralSetsSingleClass instance;  // thread-safe first use
  return instance;
}

}  // namespace zo::shell
