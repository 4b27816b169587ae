#!/usr/bin/python3
"""Writes tests/vectors/datetime.txt: dates and their day numbers counted from 1899-12-30 by python's
datetime (proleptic Gregorian). From day 0 on, the value is (date - 1899-12-30) / one day. Before it the
integral part is the day and the fraction's magnitude the time of day, so 1899-12-29 06:00 is -1.25.
Run: /usr/bin/python3 tests/gen/gen_datetime_vectors.py"""
import os
import random
from datetime import datetime, timedelta

EPOCH = datetime(1899, 12, 30)
DAY = timedelta(days=1)
VECTORS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vectors")


def day_number(dt):
    delta = dt - EPOCH
    if delta.days >= 0:
        return delta / DAY
    # One integer division, so the value is correctly rounded like the positive case.
    day_us = DAY // timedelta(microseconds=1)
    time_of_day_us = delta.seconds * 1000000 + delta.microseconds
    return (delta.days * day_us - time_of_day_us) / day_us


def dates():
    fixed = [
        datetime(1899, 12, 30), datetime(1899, 12, 30, 6), datetime(1899, 12, 29, 6), datetime(1899, 12, 29),
        datetime(1899, 12, 28, 23, 59, 59, 999000), datetime(1900, 1, 1), datetime(1900, 2, 28, 12),
        datetime(1900, 3, 1), datetime(2000, 2, 29, 23, 59, 59), datetime(2000, 3, 1), datetime(2023, 3, 15, 12),
        datetime(2024, 2, 29, 0, 0, 0, 1000), datetime(2100, 2, 28, 18), datetime(2100, 3, 1),
        datetime(1600, 2, 29), datetime(1700, 3, 1), datetime(1, 1, 1), datetime(1, 1, 1, 12),
        datetime(9999, 12, 31, 23, 59, 59, 999000), datetime(1970, 1, 1), datetime(2017, 3, 5, 7, 8, 9),
    ]
    yield from fixed
    rng = random.Random(1899)
    first, last = datetime(1, 1, 1).toordinal(), datetime(9999, 12, 31).toordinal()
    for i in range(400):
        # Half across the whole range, half near today where the program's dates lie.
        lo, hi = (first, last) if i % 2 else (datetime(1990, 1, 1).toordinal(), datetime(2110, 1, 1).toordinal())
        day = datetime.fromordinal(rng.randint(lo, hi))
        yield day + timedelta(milliseconds=rng.randrange(86400000))


if __name__ == "__main__":
    os.makedirs(VECTORS, exist_ok=True)
    with open(os.path.join(VECTORS, "datetime.txt"), "w") as out:
        out.write("# year month day hour minute second millisecond day-number (python repr, exact)\n")
        for dt in dates():
            out.write("%d %d %d %d %d %d %d %r\n" % (dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second,
                                                     dt.microsecond // 1000, day_number(dt)))
