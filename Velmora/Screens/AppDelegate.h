#pragma once
// AppDelegate: the app's process: an AdwApplication with the id
// "org.velmora.Velmora".
//
// Start-up: the platform services (under --data-dir DIR when given; the
// catalogue documents from --catalogues DIR instead of the built-in ones), the
// user identity record (read, or created once), the "files" folder (made on
// the global queue), the screens' resources, and then the refresh of the
// lists that are due, at start and every hour (DueRefreshSchedule).
// Activation opens the main window with the launch screen, which picks the
// shell: the tab bar with --phone or on a narrow screen, the split view
// otherwise.
// "ApplicationDidBecomeActive" is posted whenever the app comes back to
// the foreground (one of its windows becomes active after none was).

namespace velmora::screens {

inline constexpr const char* applicationId = "org.velmora.Velmora";

int runApplication(int argc, char** argv);

} // namespace velmora::screens
