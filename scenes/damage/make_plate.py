#!/usr/bin/env python3
"""Writes plate.obj: a curved ship-hull plate, 6 m long (x) and 3.5 m high (y, from -2 to 1.5),
bulging toward the camera at -z, with the mesh's origin behind it (the hull's inside).
60 x 40 quads, two triangles each, wound clockwise as seen from -z (the faces the device draws).
Usage: ./make_plate.py > plate.obj"""

NX, NY = 60, 40
X0, X1, Y0, Y1 = -3.0, 3.0, -2.0, 1.5


def z(x, y):
    return -2.0 + 0.12 * y * y + 0.04 * x * x


print("# A curved hull plate made by make_plate.py: %d x %d quads" % (NX, NY))
for j in range(NY + 1):
    for i in range(NX + 1):
        x = X0 + (X1 - X0) * i / NX
        y = Y0 + (Y1 - Y0) * j / NY
        print("v %.5f %.5f %.5f" % (x, y, z(x, y)))
for j in range(NY + 1):
    for i in range(NX + 1):
        print("vt %.5f %.5f" % (i / NX, 1 - j / NY))
for j in range(NY):
    for i in range(NX):
        a = j * (NX + 1) + i + 1
        b, c, d = a + 1, a + NX + 1, a + NX + 2
        # a lower left, b lower right, c upper left, d upper right: clockwise from -z
        print("f %d/%d %d/%d %d/%d" % (a, a, c, c, d, d))
        print("f %d/%d %d/%d %d/%d" % (a, a, d, d, b, b))
