// The logo banner's shape at a given scene time: breathing width and rocking angle.
// SPDX-License-Identifier: Zlib
#pragma once

struct BannerShape {
    double width_term;  // w = sin(t) * 0.06 + 0.95
    double half_width;  // 1 + w: the quad runs from -half_width to +half_width
    double angle;       // rocking about the view axis, in degrees: sin(t) * 0.3
};

BannerShape logo_banner_shape(double t);
