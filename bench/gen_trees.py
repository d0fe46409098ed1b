#!/usr/bin/env python3
"""Writes a seeded random input: one species tree, then gene trees whose leaves name its species.

Usage: gen_trees.py --species N --genes K --leaves MIN MAX [--seed S] [--copies P] [--caterpillar]

Species trees grow by random joins (coalescent shape). A gene tree starts from one leaf per sampled
species, adds extra copies of random species with probability P per leaf (duplications), and is
joined the same way, so it disagrees with the species tree in random places. With --caterpillar
the species tree is (((S1,S2),S3),...), as deep as a tree of N leaves can be.
"""
import argparse
import random


def join(rng, subtrees):
    """Joins random pairs until one tree is left; returns its Newick text."""
    subtrees = list(subtrees)
    while len(subtrees) > 1:
        i, j = sorted(rng.sample(range(len(subtrees)), 2))
        b = subtrees.pop(j)
        a = subtrees.pop(i)
        subtrees.append("(" + a + "," + b + ")")
    return subtrees[0]


def gene_tree(rng, species, size, copies):
    labels = []
    while len(labels) < size:
        name = rng.choice(species)
        labels.append(name)
        while rng.random() < copies and len(labels) < size:
            labels.append(name)
    numbered = [name + "_" + str(k + 1) for k, name in enumerate(labels)]
    return join(rng, numbered)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--species", type=int, required=True)
    parser.add_argument("--genes", type=int, default=1)
    parser.add_argument("--leaves", type=int, nargs=2, default=(50, 200), metavar=("MIN", "MAX"))
    parser.add_argument("--copies", type=float, default=0.2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--caterpillar", action="store_true")
    args = parser.parse_args()
    if args.species < 2 or args.leaves[0] < 2 or args.leaves[0] > args.leaves[1]:
        parser.error("need at least 2 species and 2 <= MIN <= MAX gene leaves")
    rng = random.Random(args.seed)
    species = ["S" + str(k + 1) for k in range(args.species)]
    if args.caterpillar:
        print("(" * (args.species - 1) + species[0] + "".join("," + name + ")" for name in species[1:]) + ";")
    else:
        print(join(rng, species) + ";")
    for _ in range(args.genes):
        size = rng.randint(args.leaves[0], args.leaves[1])
        print(gene_tree(rng, species, size, args.copies) + ";")


if __name__ == "__main__":
    main()
