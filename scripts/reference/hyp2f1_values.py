# Prints the high-precision reference values of tests/numerics/test_cmath.cpp
# (mpmath, 40 digits). Run: python3 scripts/reference/<this file>
from mpmath import mp, mpc, hyp2f1, mpf, nstr
mp.dps = 40
def C(x): return mpc(x)
cases = [
 # label, a, b, c, z  (full function)
 ("z=0", 0.3+0.2j, 1.1, 2.5, 0),
 ("polynomial a=-3 |z|>1", -3, 1.5+0.5j, 2.25, 2.5+1j),
 ("series |z|<=0.5", 0.7+0.3j, -1.2+0.1j, 1.9-0.4j, 0.3-0.35j),
 ("z/(z-1) series", 1.2, 0.6+0.2j, 2.1, -0.8),
 ("near infinity", 0.4+0.1j, 1.3, 2.2+0.5j, 5+2j),
 ("z/(z-1) near infinity", 0.4, 1.1+0.3j, 2.3, 0.9+0.6j),
 ("near one", 0.3+0.2j, -2.6, 2.7+0.1j, 0.95+0.1j),
 ("|z-1|<1e-5", 0.3, 0.45+0.1j, 1.6, 1+3e-6j),
 ("Taylor from the circle |z|=1", 6, 0.5+1j, 12, complex(-0.4161468365471424, 0.9092974268256817)),
 ("Taylor from inside", 6, 0.5+1j, 12, complex(-0.4161468365471424, 0.9092974268256817)*0.95),
 ("Taylor from outside", 6, 0.5+1j, 12, complex(-0.4161468365471424, 0.9092974268256817)*1.05),
 ("a+b>c transformation", 1.5, 2.25, 1.75, 0.4+0.2j),
 ("c-a-b=1+1e-9 via z/(z-1)", 0.5, 0.25, 1.75+1e-9, 0.97+0.05j),
 ("large complex parameters", 2+3j, -1+4j, 3-2j, 0.6+0.6j),
 ("negative real z far", 0.5, 0.75, 1.5, -20),
]
for lab,a,b,c,z in cases:
    v = hyp2f1(C(a),C(b),C(c),C(z))
    print('{"%s", {%r,%r}, {%r,%r}, {%r,%r}, {%r,%r}, {%s, %s}},' % (lab, complex(a).real, complex(a).imag, complex(b).real, complex(b).imag, complex(c).real, complex(c).imag, complex(z).real, complex(z).imag, nstr(v.real,20), nstr(v.imag,20)))
print("----expansion near one (a,b,c,w)")
near_one = [
 ("m=0 eps=0", 0.5, 0.5, 1.0, 0.3+0.1j),
 ("m=1 eps=0", 1, 2, 4, 0.2-0.1j),
 ("m=3 eps=1e-9", 0.25+0.1j, 0.5, 3.75+0.1j+1e-9, 0.25),
 ("m=2 eps=0.3", 0.2, 0.4, 2.9, 0.4+0.2j),
 ("m=1 eps=-0.05", 0.3+0.5j, 0.6, 1.85+0.5j, 0.5-0.3j),
]
for lab,a,b,c,w in near_one:
    v = hyp2f1(C(a),C(b),C(c),1-C(w))
    print('{"%s", {%r,%r}, {%r,%r}, {%r,%r}, {%r,%r}, {%s, %s}},' % (lab, complex(a).real, complex(a).imag, complex(b).real, complex(b).imag, complex(c).real, complex(c).imag, complex(w).real, complex(w).imag, nstr(v.real,20), nstr(v.imag,20)))
print("----expansion near infinity (a,b,c,z)")
near_inf = [
 ("m=0 eps=0", 0.5, 0.5, 1.5, -3+1j),
 ("m=2 eps=0", 0.5, 2.5, 1.25, 4-2j),
 ("m=1 eps=1e-9", 0.3+0.2j, 1.3+0.2j+1e-9, 2.2, -2.5),
 ("m=1 eps=0.35", 0.2, 1.55, 2.6+0.3j, 3+3j),
 ("a1 integer inside m=3", 0.5, 3.5, 2.5, -4+0.5j),
]
for lab,a,b,c,z in near_inf:
    v = hyp2f1(C(a),C(b),C(c),C(z))
    print('{"%s", {%r,%r}, {%r,%r}, {%r,%r}, {%r,%r}, {%s, %s}},' % (lab, complex(a).real, complex(a).imag, complex(b).real, complex(b).imag, complex(c).real, complex(c).imag, complex(z).real, complex(z).imag, nstr(v.real,20), nstr(v.imag,20)))
