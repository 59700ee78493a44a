#include "meta/table_layout_helper.h"

#include "platform/services/log.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

namespace {
// A float in the general text form: a whole number without a decimal point.
std::string General(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
}  // namespace

void TableLayoutHelper::Start() {
    if (!_Canvas) return;
    // A canvas is sized to the screen when the interface is first placed, which may be
    // after this start: size it now.
    if (auto* canvas = _Canvas->GetComponent<UiCanvas>()) canvas->Place();
    const float width = _Canvas->rectSize().x;
    Log::Info("Width : " + General(width));
    if (_TableLayout) _TableLayout->SetColumnWidths({width - 1.0f});
}

}  // namespace shimmer
