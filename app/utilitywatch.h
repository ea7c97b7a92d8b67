#pragma once
// The window of the one wait (core/utility.h), shown while work that can be
// cancelled runs: it appears when the work lasts more than a moment (not
// over a box opened meanwhile, which would then take no input), shows
// its progress, and its Cancel (or Escape) ends the work.
#include <functional>

class QWidget;

// Installs the watch over `parent`; uninstalled when `parent` goes. Once
// `ending` holds, waits on other programs end as if cancelled.
void installutilitywatch(QWidget* parent, std::function<bool()> ending = {});
