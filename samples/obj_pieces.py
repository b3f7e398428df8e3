# The groups of an OBJ file as the samples write them (one group per piece)
# and what the samples check of each: closed, volume, centre.
from collections import Counter


class Piece:
    def __init__(self, points):
        self.points = points      # the file's vertices, shared by all pieces
        self.faces = []           # triangles, as indices into points
        self.materials = []       # each triangle's usemtl name (None before any)

    def corners(self):
        return sorted({i for face in self.faces for i in face})

    def centre(self):
        used = self.corners()
        return tuple(sum(self.points[i][a] for i in used) / len(used) for a in range(3))

    def volume(self):
        total = 0.0
        for i, j, k in self.faces:
            (ax, ay, az), (bx, by, bz), (cx, cy, cz) = self.points[i], self.points[j], self.points[k]
            total += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)
        return total / 6.0

    def closed(self):
        """Every edge used once in each direction, by the corners' positions."""
        edges = Counter()
        for face in self.faces:
            p = [self.points[i] for i in face]
            for a, b in ((0, 1), (1, 2), (2, 0)):
                edges[(p[a], p[b])] += 1
        return all(n == 1 and edges.get((b, a)) == 1 for (a, b), n in edges.items())

    def closed_by_vertices(self):
        """Every edge used as often in one direction as in the other, by the
        file's vertex numbers: what a weld joined, where pieces that only
        touch (along a crack kept between two of them) keep vertices of their
        own. Where such a crack reaches the element's surface along an edge,
        the faces of both its sides meet there: that edge is used twice each
        way."""
        edges = Counter()
        for face in self.faces:
            for a, b in ((0, 1), (1, 2), (2, 0)):
                edges[(face[a], face[b])] += 1
        return all(edges.get((b, a)) == n for (a, b), n in edges.items())


def read(path):
    """The pieces of the file in the order their groups first appear; faces
    before the first group form one piece, and a group named again goes on
    with the piece of that name (a writer may interleave groups)."""
    points, pieces, named, material = [], [], {}, None
    with open(path) as f:
        for line in f:
            word = line.split()
            if not word:
                continue
            if word[0] == "v":
                points.append(tuple(float(c) for c in word[1:4]))
            elif word[0] == "usemtl":
                material = " ".join(word[1:])
            elif word[0] == "g":
                name = " ".join(word[1:])
                if name not in named:
                    named[name] = Piece(points)
                    pieces.append(named[name])
                elif pieces[-1] is not named[name]:
                    # Back to an earlier group: keep it last so faces go to it.
                    pieces.append(named[name])
            elif word[0] == "f":
                if not pieces:
                    pieces.append(Piece(points))
                corner = [int(w.split("/")[0]) for w in word[1:]]
                corner = [c - 1 if c > 0 else len(points) + c for c in corner]
                for k in range(1, len(corner) - 1):
                    pieces[-1].faces.append((corner[0], corner[k], corner[k + 1]))
                    pieces[-1].materials.append(material)
    seen, ordered = set(), []
    for p in pieces:
        if p.faces and id(p) not in seen:
            seen.add(id(p))
            ordered.append(p)
    return ordered
