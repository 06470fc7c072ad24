/* Schema version 1: no change of structure. */
