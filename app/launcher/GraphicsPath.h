#pragma once
// Picks WebKit's cheapest graphics path for this machine and keeps its memory monitors from waking an idle
// program. Call first in main, before any thread starts: WebKit and GTK read it from the environment. GLib only,
// so that a start which only hands its command line over loads no web engine.
void chooseGraphicsPath();
