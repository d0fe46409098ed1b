#pragma once

// Seeded random trees in Newick for the tests and the benchmark: the same seed always gives the
// same text, on every platform (boost's generator and distributions, not the standard library's).

#include <boost/random/mersenne_twister.hpp>
#include <string>
#include <vector>

using Rng = boost::random::mt19937;

/// A uniform draw from lo to hi, both included.
int uniform(Rng& rng, int lo, int hi);

/// Joins the labels (at least one) at random into one tree and writes it in Newick, with the ';'.
/// With maxChildren above 2, one join in three (while 3 parts are left) takes 3 to maxChildren
/// parts: a polytomy, which the reader resolves. A single label is written as (label);.
std::string randomTree(Rng& rng, std::vector<std::string> labels, int maxChildren = 2);

/// The species leaves s0, s1, ...
std::vector<std::string> speciesLabels(int leaves);

/// A random species tree over speciesLabels(leaves).
std::string randomSpeciesTree(Rng& rng, int leaves, int maxChildren = 2);

/// The caterpillar over speciesLabels(leaves): (((s0,s1),s2),s3)...; as deep as a tree of that
/// many leaves can be.
std::string caterpillarSpeciesTree(int leaves);

/// A random gene tree of `leaves` leaves, each named after a random one of the first `species`
/// species leaves (s3_7 is leaf 7, of species s3); few species make many equally good
/// reconciliations.
std::string randomGeneTree(Rng& rng, int species, int leaves, int maxChildren = 2);
