# Read by ctest before it runs the tests: every test runs in a UTF-8 locale (C.UTF-8, on every
# Debian machine), whatever the caller's; the tools the tests start (xdotool matching window
# titles such as "Menüü") read text in the locale they inherit.
set(ENV{LC_ALL} C.UTF-8)
