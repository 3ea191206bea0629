#pragma once
// The projection surfaces of the export conversion: each maps a point (u, v) in 0..1 of the
// projector image onto a 3D point of the surface, or answers 0 when the point lies outside it
// (the caller then marks the point unused); 0 also without an output. Angles are in radians.
#include <cstdint>

namespace lw {

// Surface types of an export task that choose the mapping.
inline constexpr int32_t kSurfaceCurvedPlane = 14;
inline constexpr int32_t kSurfaceDome = 15;
inline constexpr int32_t kSurfaceCylinder = 16;

// A plane of the given width and height at depth z0, bulged along x by a circular arc of
// sagitta bulgeX over the width and along y by one of sagitta bulgeY over the height (0: flat).
// Single precision throughout. 1 (0 only without an output).
int ProjectCurvedPlane(float u, float v, float width, float z0, float height, float bulgeX,
                       float bulgeY, float point[3]);

// A dome of the given radius: the image centre at centreElevation, the inscribed circle's rim at
// rimElevation, the azimuth running from azimuth0 to azimuth1 around the centre. 0 outside the
// inscribed circle.
int ProjectDome(float u, float v, double azimuth0, double azimuth1, double rimElevation,
                double centreElevation, double radius, float point[3]);

// A cylinder of the given radius seen from its axis: the azimuth runs around the image centre,
// the height follows the tangent of the elevation between centre and rim. Also gives the
// texture coordinate (azimuth as a fraction, height factor times 2/3). 0 outside the inscribed
// circle and at its centre (distance below 0.01).
int ProjectCylinder(float u, float v, double azimuth0, double azimuth1, double rimElevation,
                    double centreElevation, double radius, float point[3], float texture[2]);

}  // namespace lw
