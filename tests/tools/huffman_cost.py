"""Optimal coded sizes of a file's bytes, an oracle for the Huffman compressor.

Usage: huffman_cost.py FILE MAX_LENGTH
Prints two numbers of bits: the optimal prefix-code size (heapq Huffman) and the optimal size
with no code longer than MAX_LENGTH (a dynamic programme over depths, not package-merge).
A single byte value costs one bit per byte, as the compressor codes it.
"""
import collections
import functools
import heapq
import sys


def huffman(weights):
    """Total cost and depth of a Huffman tree built with a heap."""
    heap = [(w, 0) for w in weights]
    heapq.heapify(heap)
    cost = 0
    while len(heap) > 1:
        w1, d1 = heapq.heappop(heap)
        w2, d2 = heapq.heappop(heap)
        cost += w1 + w2
        heapq.heappush(heap, (w1 + w2, max(d1, d2) + 1))
    return cost, heap[0][1]


def limited(weights, max_length):
    """Optimal cost with lengths <= max_length. Heavier symbols never get longer codes, so the
    heaviest i symbols are placed above depth d; the cost adds, at every depth, the weight of the
    symbols not placed yet."""
    w = sorted(weights, reverse=True)
    n = len(w)
    suffix = [0] * (n + 1)
    for i in range(n - 1, -1, -1):
        suffix[i] = suffix[i + 1] + w[i]

    @functools.lru_cache(maxsize=None)
    def best(depth, placed, slots):
        # slots: free nodes at this depth; returns the cost of the symbols still to place
        if placed == n:
            return 0
        if depth > max_length or slots == 0:
            return float("inf")
        result = float("inf")
        for leaves in range(0, min(slots, n - placed) + 1):
            rest = n - placed - leaves
            result = min(result, best(depth + 1, placed + leaves, min(2 * (slots - leaves), rest)))
        return suffix[placed] + result

    return best(1, 0, 2)


def main():
    data = open(sys.argv[1], "rb").read()
    max_length = int(sys.argv[2])
    weights = list(collections.Counter(data).values())
    if len(weights) <= 1:
        print(sum(weights), sum(weights))
        return
    cost, depth = huffman(weights)
    print(cost, cost if depth <= max_length else limited(weights, max_length))


if __name__ == "__main__":
    main()
