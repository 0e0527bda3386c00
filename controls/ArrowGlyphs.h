#pragma once

// The arrow glyphs of the pickers' move buttons: 16 by 16 red arrows, each
// with a grey outlined twin that the button shows while it is disabled.

#include <QIcon>

enum class ArrowGlyph { Right, DoubleRight, Left, DoubleLeft, Up, Down };

// An icon holding both looks: the red arrow for QIcon::Normal (and Active),
// the grey outline for QIcon::Disabled, each at 16 px and at twice that for
// high-density screens.
QIcon ArrowIcon(ArrowGlyph glyph);
