#!/usr/bin/env bash
# The layer check passes a tiny well-ordered tree and fails each kind of
# break in it: an upward include, a page including the main window, an
# include that climbs with "../", a Qt Gui header below ui, and a header of
# the engine that names a widget.
source "$(dirname "${BASH_SOURCE[0]}")/../checks/CheckFixture.sh"

make_tree() {
  rm -rf "$tree"/*
  mkdir -p "$tree/src/base" "$tree/src/engine" "$tree/src/net" "$tree/src/ui/pages" "$tree/src/ui/widgets"
  printf 'class TLamp : public QWidget {};\n' > "$tree/src/ui/widgets/Lamp.h"
  printf 'class TTick;\n// A reading view, not a widget: TLamps and QWidgetry are other words.\n' > "$tree/src/engine/Tick.h"
  printf '#pragma once\n' > "$tree/src/base/Clock.h"
  printf '#include "base/Clock.h"\n' > "$tree/src/engine/Tick.cpp"
  printf '#include "engine/Tick.h"\n' > "$tree/src/net/Api.cpp"
  printf '#include "engine/Tick.h"\n#include "net/Api.h"\n#include "ui/widgets/Lamp.h"\n#include <QtWidgets/QWidget>\n' \
    > "$tree/src/ui/pages/Page.cpp"
}

make_tree
expect PASS "well-ordered tree"

make_tree
printf '#include "engine/Tick.h"\n' >> "$tree/src/base/Clock.h"
expect FAIL "base includes engine"

make_tree
printf '#include "ui/GUIF.h"\n' >> "$tree/src/ui/pages/Page.cpp"
expect FAIL "page includes the main window"

make_tree
printf '#include "../base/Clock.h"\n' >> "$tree/src/engine/Tick.cpp"
expect FAIL "include climbs with ../"

make_tree
printf '#include "ui/GUIF.h"\n' >> "$tree/src/net/Api.cpp"
expect FAIL "net includes ui"

make_tree
printf '#include <QtGui/QColor>\n' >> "$tree/src/net/Api.cpp"
expect FAIL "net includes a Qt Gui header"

make_tree
printf 'class TLamp;\nstruct TRecord { TLamp* lamp; };\n' >> "$tree/src/engine/Tick.h"
expect FAIL "engine header names a window widget"

make_tree
printf 'class QTreeWidget;\n' >> "$tree/src/engine/Tick.h"
expect FAIL "engine header names a Qt widget"
