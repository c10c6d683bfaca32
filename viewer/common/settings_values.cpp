/*
 * Hands out the process's single SettingsValues, built on first use.
 */
#include "settings_values.h"

namespace pelorin {

SettingsValues& processSettings() {
    static SettingsValues values;
    return values;
}

}  // namespace pelorin
