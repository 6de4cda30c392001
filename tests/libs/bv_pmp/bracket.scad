// An angle bracket with a rib, bolt holes and a bore: many thin facets around the holes.
$fn = 200;
difference() {
  union() {
    cube([80, 40, 8]);
    cube([8, 40, 60]);
    translate([8, 23, 8]) rotate([90, 0, 0]) linear_extrude(height = 6) polygon([[0, 0], [40, 0], [0, 40]]);
  }
  for (x = [25, 62]) for (y = [10, 30]) translate([x, y, -1]) cylinder(r = 4, h = 10);
  for (z = [25, 48]) translate([-1, 10, z]) rotate([0, 90, 0]) cylinder(r = 5, h = 10);
  translate([44, 20, -1]) cylinder(r = 7, h = 10);
}
