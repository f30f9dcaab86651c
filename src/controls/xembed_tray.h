#pragma once

namespace kevo::controls {

// Whether an XEmbed tray manager owns `_NET_SYSTEM_TRAY_S<screen>` of the
// default display's screen: where the indicator shows its fall-back icon
// when no StatusNotifier host exists. Asked when needed (one round trip),
// so a tray started or ended later is seen. Main thread.
[[nodiscard]] bool xembed_tray_present();

}  // namespace kevo::controls
