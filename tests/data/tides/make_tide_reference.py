#!/usr/bin/python3
"""Writes tide_reference.txt: the tidal acceleration of the Moon and the Sun
at two sites over March 2020, every two hours, from the geocentric positions
of python3-ephem (an independent ephemeris) and Newton's law alone: no Love
numbers, no permanent part removed.

Columns: site index, Julian day (UT), then for degree 2 (Moon + Sun) and
degree 3 (Moon) the upward, northward and eastward acceleration in m/s^2.
Run it again with `python3 make_tide_reference.py > tide_reference.txt`.
"""
import math
import ephem

GM = {"moon": 4.9028695e12, "sun": 1.32712440018e20}
AU = 1.495978707e11
A, F = 6378137.0, 1 / 298.257223563
SITES = [(35.7, 139.7), (-33.9, 18.4)]


def station(lat_deg):
    phi = math.radians(lat_deg)
    # geocentric latitude and radius of a point on the ellipsoid
    phic = math.atan((1 - F) ** 2 * math.tan(phi))
    b = A * (1 - F)
    r = A * b / math.sqrt((b * math.cos(phic)) ** 2 + (A * math.sin(phic)) ** 2)
    return phic, r


def main():
    print("# site jd_ut up2 north2 east2 up3 north3 east3 (m/s^2)")
    start = ephem.Date("2020/3/1 00:00:00")
    obs = ephem.Observer()
    obs.lon, obs.lat, obs.elevation = "0", "0", 0
    obs.pressure = 0
    for k, (lat, lon) in enumerate(SITES):
        phic, r = station(lat)
        for step in range(0, 31 * 12):
            d = ephem.Date(start + step / 12.0)
            obs.date = d
            gst = float(obs.sidereal_time())
            acc2 = [0.0, 0.0, 0.0]
            acc3 = [0.0, 0.0, 0.0]
            for name, body in (("moon", ephem.Moon()), ("sun", ephem.Sun())):
                body.compute(d)
                ra, dec = float(body.g_ra), float(body.g_dec)
                R = body.earth_distance * AU
                H = gst + math.radians(lon) - ra
                c = math.sin(phic) * math.sin(dec) + math.cos(phic) * math.cos(dec) * math.cos(H)
                dc_dphi = math.cos(phic) * math.sin(dec) - math.sin(phic) * math.cos(dec) * math.cos(H)
                dc_east = -math.cos(dec) * math.sin(H)
                k2 = GM[name] * r / R ** 3
                acc2[0] += 2 * k2 * (3 * c * c - 1) / 2
                acc2[1] += k2 * 3 * c * dc_dphi
                acc2[2] += k2 * 3 * c * dc_east
                if name == "moon":
                    k3 = GM[name] * r * r / R ** 4
                    p3, dp3 = c * (5 * c * c - 3) / 2, 1.5 * (5 * c * c - 1)
                    acc3[0] += 3 * k3 * p3
                    acc3[1] += k3 * dp3 * dc_dphi
                    acc3[2] += k3 * dp3 * dc_east
            jd = float(d) + 2415020.0  # ephem's dates count from 1899-12-31 12:00
            print("%d %.6f %s %s" % (k, jd, " ".join("%.6e" % v for v in acc2),
                                     " ".join("%.6e" % v for v in acc3)))


if __name__ == "__main__":
    main()
