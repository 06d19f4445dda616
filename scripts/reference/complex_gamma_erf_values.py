# Prints the high-precision reference values of tests/numerics/test_cmath.cpp
# (mpmath, 40 digits). Run: python3 scripts/reference/<this file>
from mpmath import mp, mpc, loggamma, rgamma, erf, nstr
mp.dps = 40
def p(lab, z, v):
    z = complex(z)
    print('{"%s", {%r, %r}, {%s, %s}},' % (lab, z.real, z.imag, nstr(v.real, 20), nstr(v.imag, 20)))
print("loggamma")
for z in [2.5+3j, -3.7+0.5j, 0.2-150j, -2.3+120j, 0.25, 30-4j]:
    p("", z, loggamma(mpc(z)))
print("rgamma")
for z in [-0.5, 2.5+3j, -3.7+0.5j, 0.1-0.2j, -10.5+0.01j]:
    p("", z, rgamma(mpc(z)))
print("erf")
for z in [0.5+0.5j, -1.5+2j, 3-0.1j, 0.0+2.5j, 7.9+0.5j, 8.1+0.5j, -6+6j, 0+9j, 10-3j]:
    p("", z, erf(mpc(z)))
