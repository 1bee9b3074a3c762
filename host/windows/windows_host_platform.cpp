/*
 * Carries out the start-up steps through Win32 calls, with no state kept between them. runHost
 * asks for the console, COM and arguments first; MainWindow then passes its native handle for
 * placing and theming, and later forwards its native messages, so that a theme change reaches
 * applyTitleBarTheme again.
 */
#include "windows_host_platform.h"

#include "../text_conversion.h"

#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace qv::host {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, not named in older SDK headers.
constexpr DWORD immersiveDarkModeAttribute = 20;

}  // namespace

bool WindowsHostPlatform::attachParentConsole() { return ::AttachConsole(ATTACH_PARENT_PROCESS) != 0; }

bool WindowsHostPlatform::debuggerPresent() { return ::IsDebuggerPresent() != 0; }

void WindowsHostPlatform::openDebugConsole() {
    if (!::AllocConsole()) return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void WindowsHostPlatform::initializeCom() { (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void WindowsHostPlatform::uninitializeCom() { ::CoUninitialize(); }

std::vector<std::string> WindowsHostPlatform::commandLineArguments() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    // wchar_t is UTF-16 here: the portable conversion (cap and strictness included) does it.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // Starts at 1 to leave out the program path. An argument that toUtf8 rejects for an unpaired
    // surrogate stays in the list as empty text, so later ones keep their positions.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(argv[i]))));
    }
    ::LocalFree(argv);
    return arguments;
}

unsigned WindowsHostPlatform::monitorDpi(int x, int y) {
    const POINT origin{x, y};
    HMONITOR monitor = ::MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 96;
    UINT dpiY = 96;
    // Falls back to 96, not 0, because MainWindow::place takes 0 to mean that Qt does the scaling.
    // At 144 the window's 1280 logical pixels become 1920 physical ones.
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) return 96;
    return dpiX;
}

bool WindowsHostPlatform::placeOuterWindow(std::uintptr_t nativeWindow, int x, int y, int width, int height) {
    // SWP_NOZORDER makes the null insert-after handle ignored, and SWP_NOACTIVATE keeps placing
    // from taking the focus.
    return ::SetWindowPos(reinterpret_cast<HWND>(nativeWindow), nullptr, x, y, width, height,
                          SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

void WindowsHostPlatform::applyTitleBarTheme(std::uintptr_t nativeWindow) {
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS read = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Without a readable value the title bar keeps its present look; otherwise 0 turns dark mode
    // on and anything else turns it off.
    if (read != ERROR_SUCCESS) return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(reinterpret_cast<HWND>(nativeWindow), immersiveDarkModeAttribute, &dark, sizeof(dark));
}

void WindowsHostPlatform::onNativeMessage(std::uintptr_t nativeWindow, const void* message) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) applyTitleBarTheme(nativeWindow);
}

}  // namespace qv::host
