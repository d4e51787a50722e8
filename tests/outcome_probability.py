"""The probability that an outcome test's simulation estimates, from exact integer counts of the
outcome sequences: independent of the command's own computation."""
import math


def favourable_probability(n, ratio):
    """The chance that n outcomes, each Good, Bad or Id with probability 1/3, have at least one Bad
    and good / bad >= ratio (compared in double, as the simulation compares). The sequences with
    b Bad and g Good outcomes number n! / (b! g! (n - b - g)!), out of 3^n."""
    favourable = 0
    for bad in range(1, n + 1):
        for good in range(0, n - bad + 1):
            if good / bad >= ratio:
                favourable += math.comb(n, bad) * math.comb(n - bad, good)
    return favourable / 3 ** n


def standard_errors(fraction, probability, trials):
    """How many standard errors sqrt(p (1 - p) / trials) the fraction lies from p."""
    if fraction == probability:
        return 0.0
    error = math.sqrt(probability * (1 - probability) / trials)
    return math.inf if error == 0 else abs(fraction - probability) / error
