"""Random Newick trees for the test scripts that generate their inputs."""


def join(rng, parts):
    """Joins random pairs of parts until one tree is left; returns its Newick text."""
    parts = list(parts)
    while len(parts) > 1:
        i, j = sorted(rng.sample(range(len(parts)), 2))
        b = parts.pop(j)
        a = parts.pop(i)
        parts.append("(" + a + "," + b + ")")
    return parts[0]
