# What the Windows build of the host adds: its platform layer, the system libraries it calls and
# the resource script linked into the executable. Paths are relative to host/.
set(host_platform_sources windows/windows_host_platform.cpp)
set(host_platform_libraries dwmapi shcore)
set(host_program_resources windows/quenvira.rc)
