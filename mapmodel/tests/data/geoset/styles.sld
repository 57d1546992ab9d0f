<?xml version="1.0" encoding="UTF-8"?>
<sld:StyledLayerDescriptor version="1.0.0" xmlns:sld="http://www.opengis.net/sld"
    xmlns:ogc="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml">
  <sld:NamedLayer>
    <sld:Name>Roads</sld:Name>
    <sld:UserStyle>
      <sld:FeatureTypeStyle>
        <sld:Rule>
          <sld:Name>main</sld:Name>
          <ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>CLASS</ogc:PropertyName><ogc:Literal>1</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>
          <sld:MinScaleDenominator>1000</sld:MinScaleDenominator>
          <sld:LineSymbolizer>
            <sld:Stroke>
              <sld:CssParameter name="stroke">#FF0000</sld:CssParameter>
              <sld:CssParameter name="stroke-width">3</sld:CssParameter>
              <sld:CssParameter name="stroke-dasharray">5 2</sld:CssParameter>
              <sld:CssParameter name="stroke-opacity">0.8</sld:CssParameter>
            </sld:Stroke>
          </sld:LineSymbolizer>
          <sld:TextSymbolizer>
            <sld:Label>Nr <ogc:PropertyName>NIMI</ogc:PropertyName></sld:Label>
            <sld:Font>
              <sld:CssParameter name="font-family">Arial</sld:CssParameter>
              <sld:CssParameter name="font-size">11</sld:CssParameter>
              <sld:CssParameter name="font-weight">bold</sld:CssParameter>
            </sld:Font>
            <sld:LabelPlacement><sld:PointPlacement>
              <sld:AnchorPoint><sld:AnchorPointX>0</sld:AnchorPointX><sld:AnchorPointY>1</sld:AnchorPointY></sld:AnchorPoint>
              <sld:Rotation>15</sld:Rotation>
            </sld:PointPlacement></sld:LabelPlacement>
            <sld:Halo><sld:Radius>1</sld:Radius><sld:Fill><sld:CssParameter name="fill">#FFFFFF</sld:CssParameter></sld:Fill></sld:Halo>
            <sld:Fill><sld:CssParameter name="fill">#202020</sld:CssParameter></sld:Fill>
          </sld:TextSymbolizer>
        </sld:Rule>
        <sld:Rule>
          <sld:ElseFilter/>
          <sld:LineSymbolizer><sld:Stroke><sld:CssParameter name="stroke">#808080</sld:CssParameter><sld:CssParameter name="stroke-width">1</sld:CssParameter></sld:Stroke></sld:LineSymbolizer>
        </sld:Rule>
      </sld:FeatureTypeStyle>
    </sld:UserStyle>
  </sld:NamedLayer>
  <sld:NamedLayer>
    <sld:Name>Stands</sld:Name>
    <sld:UserStyle>
      <sld:FeatureTypeStyle>
        <sld:Rule>
          <sld:PolygonSymbolizer>
            <sld:Fill><sld:CssParameter name="fill">#00A000</sld:CssParameter><sld:CssParameter name="fill-opacity">0.5</sld:CssParameter></sld:Fill>
            <sld:Stroke><sld:CssParameter name="stroke">#004000</sld:CssParameter><sld:CssParameter name="stroke-width">2</sld:CssParameter></sld:Stroke>
          </sld:PolygonSymbolizer>
          <sld:PointSymbolizer>
            <sld:Graphic>
              <sld:Mark><sld:WellKnownName>circle</sld:WellKnownName><sld:Fill><sld:CssParameter name="fill">#0000FF</sld:CssParameter></sld:Fill><sld:Stroke><sld:CssParameter name="stroke">#000000</sld:CssParameter></sld:Stroke></sld:Mark>
              <sld:Size>8</sld:Size>
            </sld:Graphic>
          </sld:PointSymbolizer>
        </sld:Rule>
      </sld:FeatureTypeStyle>
    </sld:UserStyle>
  </sld:NamedLayer>
  <sld:NamedLayer>
    <sld:Name>Ortho</sld:Name>
    <sld:UserStyle><sld:FeatureTypeStyle><sld:Rule>
      <sld:RasterSymbolizer><sld:Opacity>0.4</sld:Opacity></sld:RasterSymbolizer>
    </sld:Rule></sld:FeatureTypeStyle></sld:UserStyle>
  </sld:NamedLayer>
  <sld:NamedLayer>
    <sld:Name>Base</sld:Name>
    <sld:NamedStyle><sld:Name>default</sld:Name></sld:NamedStyle>
  </sld:NamedLayer>
</sld:StyledLayerDescriptor>
