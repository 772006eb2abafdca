// The widget kit's drawing and text helpers under the names the play screen and the HUD use.
#pragma once

#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/text.h"

namespace render {

using ui::cr;
using ui::creditText;
using ui::creditWidth;
using ui::drawCreditGlyph;
using ui::fillRect;
using ui::modeKey;
using ui::strokeRect;
using ui::trunc;

}  // namespace render
