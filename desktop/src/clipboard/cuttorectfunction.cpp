// The cut of a rectangle out of one layer.
#include "clipboard/cuttorectfunction.h"

uint32_t CutToRectFunction::operator()(TellgardImage& layer)
{
    // The layer normalises the rectangle it is given; every layer gets the one the cut was made for.
    Rect_t rect = m_rect;
    return (layer.*m_operation)(rect);
}
