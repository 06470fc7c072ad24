/* Schema version 11: no change of structure. */
SET SQL DIALECT 3;
SET NAMES ISO8859_1;
SET AUTODDL ON;
