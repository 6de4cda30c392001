<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name></name>
    <message>
        <source>常规避让</source>
        <translation>Normal avoidance</translation>
    </message>
    <message>
        <source>高效单铺</source>
        <translation>Fast single recoat</translation>
    </message>
    <message>
        <source>稳定双铺</source>
        <translation>Stable double recoat</translation>
    </message>
    <message>
        <source>前置避让</source>
        <translation>Early avoidance</translation>
    </message>
    <message>
        <source>前置双铺</source>
        <translation>Early double recoat</translation>
    </message>
</context>
<context>
    <name>AISliceItemUI</name>
    <message>
        <source>条带宽度</source>
        <translation>Stripe width</translation>
    </message>
    <message>
        <source>扫描间距</source>
        <translation>Hatch spacing</translation>
    </message>
    <message>
        <source>激光功率</source>
        <translation>Laser power</translation>
    </message>
    <message>
        <source>扫描速度</source>
        <translation>Scan speed</translation>
    </message>
    <message>
        <source>间隔层数</source>
        <translation>Layer interval</translation>
    </message>
    <message>
        <source>多个参数使用【半角逗号】隔开</source>
        <translation>Separate several values with commas (,)</translation>
    </message>
</context>
<context>
    <name>AboutDialogUI</name>
    <message>
        <source>软件简介</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>开发作者</source>
        <translation>Developer</translation>
    </message>
    <message>
        <source>当前版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>发行时间</source>
        <translation>Release date</translation>
    </message>
    <message>
        <source>软件版权</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>复杂模型布局管理与切片处理</source>
        <translation>Layout management and slicing of complex models</translation>
    </message>
    <message>
        <source>丰富的切片参数设置</source>
        <translation>Rich slicing parameter settings</translation>
    </message>
    <message>
        <source>智能多核加速，支持任意复杂的超大模型</source>
        <translation>Smart multi-core acceleration for very large models of any complexity</translation>
    </message>
    <message>
        <source>切片错误自修复，显著提升打印质量</source>
        <translation>Slice errors are repaired automatically, for markedly better prints</translation>
    </message>
    <message>
        <source>支持单平台多激光与多平台多激光拼接</source>
        <translation>Multi-laser stitching on one platform and across several platforms</translation>
    </message>
    <message>
        <source>核心算法完全自主知识产权</source>
        <translation>Core algorithms fully developed in house</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Brenvik 增材制造软件团队</source>
        <translation>The Brenvik additive manufacturing software team</translation>
    </message>
    <message>
        <source>Brenvik 科技有限公司</source>
        <translation>Brenvik Technology Co., Ltd.</translation>
    </message>
    <message>
        <source>Copyright © Brenvik. 保留所有权利。</source>
        <translation>Copyright © Brenvik. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>Adjust3dFuncUI</name>
    <message>
        <source>水平翻转</source>
        <translation>Flip horizontally</translation>
    </message>
    <message>
        <source>最小高度</source>
        <translation>Minimum height</translation>
    </message>
    <message>
        <source>最大高度</source>
        <translation>Maximum height</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>Minimum area</translation>
    </message>
</context>
<context>
    <name>Align3dFuncUI</name>
    <message>
        <source>目标平面</source>
        <translation>Target plane</translation>
    </message>
    <message>
        <source>参考平面</source>
        <translation>Reference plane</translation>
    </message>
    <message>
        <source>标准平面</source>
        <translation>Standard plane</translation>
    </message>
    <message>
        <source>对齐选项</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>反向</source>
        <translation>Opposite</translation>
    </message>
    <message>
        <source>同向</source>
        <translation>Same direction</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
</context>
<context>
    <name>Array3dFuncUI</name>
    <message>
        <source>线性</source>
        <translation>Linear</translation>
    </message>
    <message>
        <source>圆形</source>
        <translation>Circular</translation>
    </message>
</context>
<context>
    <name>AssistToolUI</name>
    <message>
        <source>%1%2颜色</source>
        <translation>%1 %2 colour</translation>
    </message>
    <message>
        <source>%1颜色</source>
        <translation>%1 colour</translation>
    </message>
</context>
<context>
    <name>BenchParamViewUI</name>
    <message>
        <source>平台尺寸</source>
        <translation>Platform size</translation>
    </message>
    <message>
        <source>平台高度</source>
        <translation>Platform height</translation>
    </message>
    <message>
        <source>拼接平台</source>
        <translation>Tiled platform</translation>
    </message>
    <message>
        <source>台面形状</source>
        <translation>Platform shape</translation>
    </message>
    <message>
        <source>允许出界</source>
        <translation>Allow outside</translation>
    </message>
    <message>
        <source>螺钉半径</source>
        <translation>Screw radius</translation>
    </message>
    <message>
        <source>粉末损耗</source>
        <translation>Powder loss</translation>
    </message>
    <message>
        <source>螺钉位置</source>
        <translation>Screw positions</translation>
    </message>
    <message>
        <source>极限越界</source>
        <translation>Beyond limits</translation>
    </message>
    <message>
        <source>支撑越界检测</source>
        <translation>Check supports outside</translation>
    </message>
    <message>
        <source>倒角半径</source>
        <translation>Corner radius</translation>
    </message>
    <message>
        <source>支撑出界裁剪</source>
        <translation>Clip supports outside</translation>
    </message>
    <message>
        <source>铺粉方向</source>
        <translation>Recoating direction</translation>
    </message>
    <message>
        <source>动态拼接</source>
        <translation>Dynamic stitching</translation>
    </message>
    <message>
        <source>调节范围</source>
        <translation>Adjustment range</translation>
    </message>
    <message>
        <source>子平台</source>
        <translation>Sub-platforms</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>间隙</source>
        <translation>Gap</translation>
    </message>
    <message>
        <source>振镜个数</source>
        <translation>Scanners</translation>
    </message>
    <message>
        <source>单个子平台上的振镜个数，非总个数</source>
        <translation>Scanners on one sub-platform, not the total</translation>
    </message>
    <message>
        <source>覆盖范围</source>
        <translation>Coverage</translation>
    </message>
    <message>
        <source>方形</source>
        <translation>Rectangular</translation>
    </message>
    <message>
        <source>圆形</source>
        <translation>Circular</translation>
    </message>
    <message>
        <source>升序</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>降序</source>
        <translation>Descending</translation>
    </message>
    <message>
        <source>中序</source>
        <translation>Centre out</translation>
    </message>
    <message>
        <source>全局</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>螺钉与平台边距</source>
        <translation>Screw distance from the platform edge</translation>
    </message>
    <message>
        <source>螺钉坐标</source>
        <translation>Screw position</translation>
    </message>
</context>
<context>
    <name>Boolean3dFuncUI</name>
    <message>
        <source>目标零件</source>
        <translation>Target part</translation>
    </message>
    <message>
        <source>工具零件</source>
        <translation>Tool part</translation>
    </message>
    <message>
        <source>布尔运算</source>
        <translation>Boolean operation</translation>
    </message>
    <message>
        <source>差集</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>并集</source>
        <translation>Union</translation>
    </message>
    <message>
        <source>交集</source>
        <translation>Intersection</translation>
    </message>
    <message>
        <source>%1与%2不能为同一个零件</source>
        <translation>%1 and %2 cannot be the same part</translation>
    </message>
</context>
<context>
    <name>BuffItemDockUI</name>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>零件</source>
        <translation>Parts</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>总  层  数</source>
        <translation>Layers</translation>
    </message>
    <message>
        <source>零件列表</source>
        <translation>Parts</translation>
    </message>
</context>
<context>
    <name>Clip3dFuncUI</name>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>修补截面</source>
        <translation>Cap the section</translation>
    </message>
</context>
<context>
    <name>ContactDialogUI</name>
    <message>
        <source>公司地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>公司网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>联系电话</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>公司邮箱</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>上海市浦东新区张江路 88 号 Brenvik 大厦</source>
        <translation>Brenvik Building, 88 Zhangjiang Road, Pudong New Area, Shanghai</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact us</translation>
    </message>
</context>
<context>
    <name>Count2dFuncUI</name>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>总数</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>个数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>所有零件已经完成计数</source>
        <translation>All parts have been counted</translation>
    </message>
</context>
<context>
    <name>Create3dFuncUI</name>
    <message>
        <source>零件类型</source>
        <translation>Part type</translation>
    </message>
    <message>
        <source>柱状</source>
        <translation>Columns</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>对齐</source>
        <translation>Align</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>Digits</translation>
    </message>
    <message>
        <source>填充形状</source>
        <translation>Fill shape</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>阵列数量</source>
        <translation>Array count</translation>
    </message>
    <message>
        <source>修复缺陷</source>
        <translation>Repair defects</translation>
    </message>
    <message>
        <source>%1设置不合理</source>
        <translation>%1 is set to an unreasonable value</translation>
    </message>
    <message>
        <source>长方体</source>
        <translation>Box</translation>
    </message>
    <message>
        <source>圆柱体</source>
        <translation>Cylinder</translation>
    </message>
    <message>
        <source>圆锥体</source>
        <translation>Cone</translation>
    </message>
    <message>
        <source>球面体</source>
        <translation>Sphere</translation>
    </message>
    <message>
        <source>十字体</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>面片体</source>
        <translation>Sheet</translation>
    </message>
    <message>
        <source>碟形体</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>圆环体</source>
        <translation>Torus</translation>
    </message>
    <message>
        <source>星形体</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>棱柱体</source>
        <translation>Prism</translation>
    </message>
    <message>
        <source>三维文字</source>
        <translation>3D text</translation>
    </message>
    <message>
        <source>数显数字</source>
        <translation>Seven-segment digits</translation>
    </message>
    <message>
        <source>校正网格</source>
        <translation>Calibration grid</translation>
    </message>
    <message>
        <source>镂空单元</source>
        <translation>Lattice cell</translation>
    </message>
    <message>
        <source>横向</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>纵向</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>圆形</source>
        <translation>Circular</translation>
    </message>
    <message>
        <source>半圆</source>
        <translation>Semicircle</translation>
    </message>
    <message>
        <source>X/Y/Z 坐标必须有且仅有一个参数为 0</source>
        <translation>Exactly one of the X/Y/Z values must be 0</translation>
    </message>
    <message>
        <source>内接圆直径</source>
        <translation>Inscribed circle diameter</translation>
    </message>
    <message>
        <source>倒角</source>
        <translation>Chamfer</translation>
    </message>
    <message>
        <source>数字笔宽</source>
        <translation>Digit stroke width</translation>
    </message>
    <message>
        <source>十字尺寸</source>
        <translation>Cross size</translation>
    </message>
    <message>
        <source>%1失败，未创建零件</source>
        <translation>%1failed; no part was created</translation>
    </message>
</context>
<context>
    <name>Dental3dToolUI</name>
    <message>
        <source>牙冠</source>
        <translation>Crowns</translation>
    </message>
    <message>
        <source>外部</source>
        <translation>External</translation>
    </message>
    <message>
        <source>内置</source>
        <translation>Built-in</translation>
    </message>
    <message>
        <source>强化</source>
        <translation>Reinforce</translation>
    </message>
    <message>
        <source>识别支架</source>
        <translation>Detect the frame</translation>
    </message>
    <message>
        <source>%1处理向导</source>
        <translation>%1 wizard</translation>
    </message>
    <message>
        <source>注意：请勿分裂【桁架支撑】或【强化支撑】！</source>
        <translation>Note: do not split [Truss supports] or [Reinforcing supports]!</translation>
    </message>
    <message>
        <source>提示：请在零件列表中将【桁架支撑】和【强化支撑】拖到任一支架零件下面！！！</source>
        <translation>Tip: in the part list, drag [Truss supports] and [Reinforcing supports] under any frame part!</translation>
    </message>
</context>
<context>
    <name>DeviceParamViewUI</name>
    <message>
        <source>基板温度</source>
        <translation>Base plate temperature</translation>
    </message>
    <message>
        <source>腔室气压</source>
        <translation>Chamber pressure</translation>
    </message>
    <message>
        <source>氧气阈值</source>
        <translation>Oxygen threshold</translation>
    </message>
    <message>
        <source>氧气误差</source>
        <translation>Oxygen tolerance</translation>
    </message>
    <message>
        <source>额定转速</source>
        <translation>Rated fan speed</translation>
    </message>
    <message>
        <source>额定风速</source>
        <translation>Rated gas flow</translation>
    </message>
    <message>
        <source>铺粉系数</source>
        <translation>Recoating factor</translation>
    </message>
    <message>
        <source>熔融宽度</source>
        <translation>Melt width</translation>
    </message>
    <message>
        <source>填充权重</source>
        <translation>Hatch weight</translation>
    </message>
    <message>
        <source>填实系数</source>
        <translation>Fill factor</translation>
    </message>
    <message>
        <source>平均扫描长度</source>
        <translation>Mean scan length</translation>
    </message>
</context>
<context>
    <name>DlpGooParamViewUI</name>
    <message>
        <source>打印机</source>
        <translation>Printer</translation>
    </message>
    <message>
        <source>平台尺寸</source>
        <translation>Display size</translation>
    </message>
    <message>
        <source>抗锯齿</source>
        <translation>Anti-aliasing</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>灰度等级</source>
        <translation>Grey levels</translation>
    </message>
    <message>
        <source>曝光延迟</source>
        <translation>Exposure delay</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>模糊度</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>底层层数</source>
        <translation>Bottom layers</translation>
    </message>
    <message>
        <source>过渡层数</source>
        <translation>Transition layers</translation>
    </message>
    <message>
        <source>镜像</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>打印成本</source>
        <translation>Print cost</translation>
    </message>
    <message>
        <source>/g</source>
        <translation>/g</translation>
    </message>
    <message>
        <source>高级模式</source>
        <translation>Advanced mode</translation>
    </message>
    <message>
        <source>光机参数</source>
        <translation>Projector settings</translation>
    </message>
    <message>
        <source>底部层</source>
        <translation>Bottom layers</translation>
    </message>
    <message>
        <source>普通层</source>
        <translation>Normal layers</translation>
    </message>
    <message>
        <source>曝光</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>等待时间</source>
        <translation>Waiting time</translation>
    </message>
    <message>
        <source>提升前</source>
        <translation>Before lift</translation>
    </message>
    <message>
        <source>提升后</source>
        <translation>After lift</translation>
    </message>
    <message>
        <source>回退后</source>
        <translation>After retract</translation>
    </message>
    <message>
        <source>提升</source>
        <translation>Lift</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>回退</source>
        <translation>Retract</translation>
    </message>
    <message>
        <source>二次提升</source>
        <translation>Second lift</translation>
    </message>
    <message>
        <source>二次回退</source>
        <translation>Second retract</translation>
    </message>
    <message>
        <source>关闭时间</source>
        <translation>Off time</translation>
    </message>
    <message>
        <source>静态时间</source>
        <translation>Static time</translation>
    </message>
</context>
<context>
    <name>DockedToolUI</name>
    <message>
        <source>导出零件数据</source>
        <translation>Export part data</translation>
    </message>
    <message>
        <source>软件配置选项</source>
        <translation>Program settings</translation>
    </message>
    <message>
        <source>导出切片数据</source>
        <translation>Export slice data</translation>
    </message>
    <message>
        <source>导出参数设置</source>
        <translation>Export parameter settings</translation>
    </message>
    <message>
        <source>管理切片缓存</source>
        <translation>Manage the slice cache</translation>
    </message>
</context>
<context>
    <name>Drill3dFuncUI</name>
    <message>
        <source>形状</source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>边数</source>
        <translation>Sides</translation>
    </message>
    <message>
        <source>直径</source>
        <translation>Diameter</translation>
    </message>
    <message>
        <source>深度</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>深度为 0 表示完全贯通</source>
        <translation>A depth of 0 drills right through</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>普通</source>
        <translation>Plain</translation>
    </message>
    <message>
        <source>槽形</source>
        <translation>Slot</translation>
    </message>
    <message>
        <source>沉头</source>
        <translation>Counterbore</translation>
    </message>
    <message>
        <source>锥头</source>
        <translation>Countersink</translation>
    </message>
    <message>
        <source>%1高度</source>
        <translation>%1 height</translation>
    </message>
    <message>
        <source>%1宽度</source>
        <translation>%1 width</translation>
    </message>
    <message>
        <source>%1直径</source>
        <translation>%1 diameter</translation>
    </message>
    <message>
        <source>创建完全贯通的孔需要先选取零件作用面</source>
        <translation>To drill right through, first pick the face of the part to drill</translation>
    </message>
</context>
<context>
    <name>Exfoliate3dFuncUI</name>
    <message>
        <source>剥离零件</source>
        <translation>Part to peel</translation>
    </message>
    <message>
        <source>面片零件</source>
        <translation>Sheet part</translation>
    </message>
    <message>
        <source>厚度</source>
        <translation>Thickness</translation>
    </message>
    <message>
        <source>重叠</source>
        <translation>Overlap</translation>
    </message>
</context>
<context>
    <name>ExportDockUI</name>
    <message>
        <source>二进制</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>(16位)</source>
        <translation> (16-bit)</translation>
    </message>
    <message>
        <source>起始层高置零</source>
        <translation>First layer at height zero</translation>
    </message>
    <message>
        <source>文件类型</source>
        <translation>File type</translation>
    </message>
    <message>
        <source>零件对象</source>
        <translation>Parts</translation>
    </message>
    <message>
        <source>编码格式</source>
        <translation>Encoding</translation>
    </message>
    <message>
        <source>导出方式</source>
        <translation>Export mode</translation>
    </message>
    <message>
        <source>投影参数</source>
        <translation>Projection settings</translation>
    </message>
    <message>
        <source>显示尺寸</source>
        <translation>Display size</translation>
    </message>
    <message>
        <source>图片尺寸</source>
        <translation>Image size</translation>
    </message>
    <message>
        <source>填充颜色</source>
        <translation>Fill colour</translation>
    </message>
    <message>
        <source>背景颜色</source>
        <translation>Background colour</translation>
    </message>
    <message>
        <source>图片格式</source>
        <translation>Image format</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>逐个</source>
        <translation>One by one</translation>
    </message>
    <message>
        <source>合并</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>所有</source>
        <translation>All</translation>
    </message>
    <message>
        <source>选取</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>检测到其他导出参数依赖当前选取的%1参数，拒绝删除操作</source>
        <translation>Other export settings depend on the selected%1parameter set, so it cannot be deleted</translation>
    </message>
    <message>
        <source>压缩文件%1已存在，是否替换？</source>
        <translation>The archive %1already exists. Replace it?</translation>
    </message>
</context>
<context>
    <name>Extract3dFuncUI</name>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>点</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>三角形</source>
        <translation>Triangles</translation>
    </message>
    <message>
        <source>平面</source>
        <translation>Plane</translation>
    </message>
    <message>
        <source>曲面</source>
        <translation>Surface</translation>
    </message>
    <message>
        <source>边界</source>
        <translation>Boundary</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>边界缝合</source>
        <translation>Stitch the boundary</translation>
    </message>
    <message>
        <source>表面翻转</source>
        <translation>Flip the surface</translation>
    </message>
</context>
<context>
    <name>Fortify3dFuncUI</name>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>合并网格</source>
        <translation>Merge meshes</translation>
    </message>
    <message>
        <source>设为支撑</source>
        <translation>Make supports</translation>
    </message>
</context>
<context>
    <name>FuncUI_Interface</name>
    <message>
        <source>确定要全部取消操作%1吗？</source>
        <translation>Cancel all of the operation%1?</translation>
    </message>
    <message>
        <source>检测到操作%1还未完成，是否立即点击确定？</source>
        <translation>The operation%1is not finished. Apply it now?</translation>
    </message>
</context>
<context>
    <name>Function3dToolUI</name>
    <message>
        <source>创建</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>翻转</source>
        <translation>Flip</translation>
    </message>
    <message>
        <source>散列</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>镜像</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>合并</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>镂空</source>
        <translation>Hollow</translation>
    </message>
    <message>
        <source>透视</source>
        <translation>X-ray</translation>
    </message>
    <message>
        <source>计数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>碰撞</source>
        <translation>Collisions</translation>
    </message>
    <message>
        <source>仅限支撑</source>
        <translation>Supports only</translation>
    </message>
    <message>
        <source>旋转调整</source>
        <translation>Adjust rotation</translation>
    </message>
    <message>
        <source>散列摆放</source>
        <translation>Spread out parts</translation>
    </message>
    <message>
        <source>自动排样</source>
        <translation>Automatic nesting</translation>
    </message>
    <message>
        <source>对齐摆放</source>
        <translation>Align parts</translation>
    </message>
    <message>
        <source>统计个数</source>
        <translation>Count parts</translation>
    </message>
    <message>
        <source>透视检查</source>
        <translation>X-ray check</translation>
    </message>
    <message>
        <source>碰撞检测</source>
        <translation>Collision check</translation>
    </message>
    <message>
        <source>预估质量</source>
        <translation>Estimate mass</translation>
    </message>
    <message>
        <source>创建零件</source>
        <translation>Create parts</translation>
    </message>
    <message>
        <source>合并零件</source>
        <translation>Merge parts</translation>
    </message>
    <message>
        <source>镜像复制</source>
        <translation>Mirror copy</translation>
    </message>
    <message>
        <source>参数测试</source>
        <translation>Parameter study</translation>
    </message>
    <message>
        <source>间隔距离</source>
        <translation>Spacing</translation>
    </message>
    <message>
        <source>检测误差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>备份零件</source>
        <translation>Keep a copy</translation>
    </message>
    <message>
        <source>选择合并对象</source>
        <translation>Merge what</translation>
    </message>
    <message>
        <source>未检测到碰撞干涉</source>
        <translation>No collisions were found</translation>
    </message>
</context>
<context>
    <name>GeometryFuncUI</name>
    <message>
        <source>材料密度</source>
        <translation>Material density</translation>
    </message>
    <message>
        <source>体积</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>Mass</translation>
    </message>
    <message>
        <source>重心</source>
        <translation>Centre of mass</translation>
    </message>
    <message>
        <source>面积</source>
        <translation>Area</translation>
    </message>
    <message>
        <source>三角形</source>
        <translation>Triangles</translation>
    </message>
    <message>
        <source>顶点</source>
        <translation>Vertices</translation>
    </message>
    <message>
        <source>预估耗粉</source>
        <translation>Estimated powder</translation>
    </message>
</context>
<context>
    <name>Hollow3dFuncUI</name>
    <message>
        <source>%1。改用体素误差 %2 mm 继续抽壳吗？</source>
        <translation>%1. Shell with a voxel error of %2 mm instead?</translation>
    </message>
    <message>
        <source>抽壳</source>
        <translation>Shell</translation>
    </message>
    <message>
        <source>简化</source>
        <translation>Simplify</translation>
    </message>
    <message>
        <source>精度</source>
        <translation>Precision</translation>
    </message>
    <message>
        <source>壁厚</source>
        <translation>Wall thickness</translation>
    </message>
    <message>
        <source>去除底壁面</source>
        <translation>Open the bottom</translation>
    </message>
    <message>
        <source>内芯</source>
        <translation>Core</translation>
    </message>
    <message>
        <source>单元尺寸</source>
        <translation>Cell size</translation>
    </message>
    <message>
        <source>缩放系数</source>
        <translation>Scale factor</translation>
    </message>
    <message>
        <source>枝干尺寸</source>
        <translation>Strut size</translation>
    </message>
    <message>
        <source>结构化</source>
        <translation>Lattice</translation>
    </message>
    <message>
        <source>直接删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>设为支撑</source>
        <translation>Make supports</translation>
    </message>
    <message>
        <source>结构化单元尺寸过小（不足 0.001 mm），无法生成结构化填充</source>
        <translation>The lattice cell is too small (under 0.001 mm); no lattice fill can be made</translation>
    </message>
    <message>
        <source>结构化单元过多（%1 × %2 × %3），请增大缩放系数</source>
        <translation>Too many lattice cells (%1 × %2 × %3); please increase the scale factor</translation>
    </message>
</context>
<context>
    <name>HollowParamViewUI</name>
    <message>
        <source>网格数据</source>
        <translation>Cell mesh</translation>
    </message>
    <message>
        <source>预览图片</source>
        <translation>Preview image</translation>
    </message>
    <message>
        <source>总体尺寸</source>
        <translation>Overall size</translation>
    </message>
    <message>
        <source>三角形数</source>
        <translation>Triangles</translation>
    </message>
    <message>
        <source>枝干尺寸</source>
        <translation>Strut size</translation>
    </message>
    <message>
        <source>%1已经更新</source>
        <translation>%1has been updated</translation>
    </message>
</context>
<context>
    <name>Label3dFuncUI</name>
    <message>
        <source>深度</source>
        <translation>Depth</translation>
    </message>
    <message>
        <source>内凹</source>
        <translation>Engraved</translation>
    </message>
    <message>
        <source>外凸</source>
        <translation>Embossed</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Label</translation>
    </message>
</context>
<context>
    <name>LaminoraUI</name>
    <message>
        <source>零件布局管理</source>
        <translation>Part layout</translation>
    </message>
    <message>
        <source>切片路径规划</source>
        <translation>Slicing and scan paths</translation>
    </message>
    <message>
        <source>是否已经严格按照向导执行零件前处理操作？</source>
        <translation>Have the parts been prepared strictly as the wizard asks?</translation>
    </message>
    <message>
        <source>无法执行%1操作</source>
        <translation>Cannot run%1</translation>
    </message>
    <message>
        <source>压缩文件解压失败或超时，未导入任何零件：%1</source>
        <translation>The archive could not be unpacked in time; no part was imported: %1</translation>
    </message>
    <message>
        <source>压缩文件要解压的内容超过 %1 的上限，未导入任何零件：%2</source>
        <translation>The archive holds more to unpack than the limit of %1; no part was imported: %2</translation>
    </message>
    <message>
        <source>磁盘剩余空间不足（解压后须保留 %1 空闲），无法解压，未导入任何零件：%2</source>
        <translation>Too little free disk space to unpack the archive (%1 must stay free after unpacking); no part was imported: %2</translation>
    </message>
    <message>
        <source>文件名含有压缩工具当作通配符的字符（* 或 ?），未导入任何零件：%1</source>
        <translation>The file name holds a character the archive tool takes as a wildcard (* or ?); no part was imported: %1</translation>
    </message>
    <message>
        <source>压缩文件解压出的内容超过其记录的大小，已停止解压，未导入任何零件：%1</source>
        <translation>The archive unpacked to more than it lists and was stopped; no part was imported: %1</translation>
    </message>
    <message>
        <source>压缩文件含有 %1 个文件，超过一次最多可导入的 %2 个零件，未导入任何零件：%3</source>
        <translation>The archive holds %1 files, more than the %2 parts one import can take; no part was imported: %3</translation>
    </message>
    <message>
        <source>工程文件写入失败：%1</source>
        <translation>The project file could not be written: %1</translation>
    </message>
    <message>
        <source>导出零件</source>
        <translation>Export parts</translation>
    </message>
    <message>
        <source>导出切片</source>
        <translation>Export slices</translation>
    </message>
    <message>
        <source>首选项</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>更新版本</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>用户手册</source>
        <translation>User manual</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>重做</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>加载缓存</source>
        <translation>Load cache</translation>
    </message>
    <message>
        <source>清理缓存</source>
        <translation>Clean cache</translation>
    </message>
    <message>
        <source>坐标系</source>
        <translation>Axes</translation>
    </message>
    <message>
        <source>刻度尺</source>
        <translation>Ruler</translation>
    </message>
    <message>
        <source>跳转线</source>
        <translation>Jump lines</translation>
    </message>
    <message>
        <source>标刻线</source>
        <translation>Marking lines</translation>
    </message>
    <message>
        <source>预览窗</source>
        <translation>Preview window</translation>
    </message>
    <message>
        <source>布局</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>切片</source>
        <translation>Slice</translation>
    </message>
    <message>
        <source>最近零件</source>
        <translation>Recent parts</translation>
    </message>
    <message>
        <source>最近布局</source>
        <translation>Recent layouts</translation>
    </message>
    <message>
        <source>最近工程</source>
        <translation>Recent projects</translation>
    </message>
    <message>
        <source>布局尺寸</source>
        <translation>Layout size</translation>
    </message>
    <message>
        <source>材料</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>确定要覆盖工程文件参数设置吗？</source>
        <translation>Overwrite the parameter settings of the project file?</translation>
    </message>
    <message>
        <source>缓存清理指令已经发送</source>
        <translation>The cache will be cleaned</translation>
    </message>
    <message>
        <source>正在清理缓存，请稍后再重试</source>
        <translation>The cache is being cleaned; please try again later</translation>
    </message>
    <message>
        <source>检测到软件上一次异常退出，是否自动恢复零件布局?</source>
        <translation>The program did not exit properly last time. Restore the part layout?</translation>
    </message>
    <message>
        <source>移动、旋转与缩放</source>
        <translation>Move, rotate and scale</translation>
    </message>
    <message>
        <source>齿科处理向导</source>
        <translation>Dental wizard</translation>
    </message>
    <message>
        <source>支撑设计</source>
        <translation>Design supports</translation>
    </message>
    <message>
        <source>零件操作</source>
        <translation>Part operations</translation>
    </message>
    <message>
        <source>测量距离</source>
        <translation>Measure distances</translation>
    </message>
    <message>
        <source>逐层播放</source>
        <translation>Play the layers</translation>
    </message>
    <message>
        <source>切片审查</source>
        <translation>Review the layers</translation>
    </message>
    <message>
        <source>缓存、导出与设置</source>
        <translation>Slice cache, export and settings</translation>
    </message>
    <message>
        <source>层厚%1 mm下没有材料%2的切片规划，零件将无法切片，确定要更改吗？</source>
        <translation>At a layer thickness of %1 mm the material%2has no slice plan, so the parts cannot be sliced. Change it anyway?</translation>
    </message>
    <message>
        <source>俯视图</source>
        <translation>Top view</translation>
    </message>
    <message>
        <source>仰视图</source>
        <translation>Bottom view</translation>
    </message>
    <message>
        <source>前视图</source>
        <translation>Front view</translation>
    </message>
    <message>
        <source>后视图</source>
        <translation>Back view</translation>
    </message>
    <message>
        <source>左视图</source>
        <translation>Left view</translation>
    </message>
    <message>
        <source>右视图</source>
        <translation>Right view</translation>
    </message>
    <message>
        <source>轴测图</source>
        <translation>Isometric view</translation>
    </message>
    <message>
        <source>显示整个平台</source>
        <translation>Show the whole platform</translation>
    </message>
    <message>
        <source>视图顺时针旋转90°</source>
        <translation>Turn the view 90° clockwise</translation>
    </message>
    <message>
        <source>视图逆时针旋转90°</source>
        <translation>Turn the view 90° anticlockwise</translation>
    </message>
    <message>
        <source>参数库正被其他程序使用，平台和材料列表暂时为空：%1</source>
        <translation>The parameter library is in use by another program; the platform and material lists stay empty for now: %1</translation>
    </message>
    <message>
        <source>参数库文件已损坏：%1
是否将其改名保留，并换用初始参数库？</source>
        <translation>The parameter library file is damaged: %1
Keep it under a new name and use the starter library instead?</translation>
    </message>
    <message>
        <source>参数库已损坏，本次不会写入参数库：%1</source>
        <translation>The parameter library is damaged; nothing will be written to it in this run: %1</translation>
    </message>
    <message>
        <source>已换用初始参数库，损坏的文件保留为：%1</source>
        <translation>The starter library is in use now; the damaged file was kept as: %1</translation>
    </message>
    <message>
        <source>无法替换损坏的参数库：%1</source>
        <translation>The damaged parameter library could not be replaced: %1</translation>
    </message>
</context>
<context>
    <name>LaserScanItemUI</name>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>能量密度</source>
        <translation>Energy density</translation>
    </message>
    <message>
        <source>扫描次数</source>
        <translation>Scan passes</translation>
    </message>
    <message>
        <source>内芯</source>
        <translation>Core</translation>
    </message>
    <message>
        <source>外环</source>
        <translation>Outer ring</translation>
    </message>
</context>
<context>
    <name>Layout3dCtrlUI</name>
    <message>
        <source>快速处理</source>
        <translation>Quick processing</translation>
    </message>
    <message>
        <source>拖拽支撑</source>
        <translation>Drag supports</translation>
    </message>
    <message>
        <source>组合</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>零位</source>
        <translation>Origin</translation>
    </message>
    <message>
        <source>X/Y 居中</source>
        <translation>Centre X/Y</translation>
    </message>
    <message>
        <source>Z 接触</source>
        <translation>Drop to Z</translation>
    </message>
    <message>
        <source>布局管理</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>自动翻转</source>
        <translation>Auto flip</translation>
    </message>
    <message>
        <source>最小高度</source>
        <translation>Minimum height</translation>
    </message>
    <message>
        <source>删除支撑</source>
        <translation>Delete supports</translation>
    </message>
    <message>
        <source>壳体分离</source>
        <translation>Separate shells</translation>
    </message>
    <message>
        <source>网格修复</source>
        <translation>Repair meshes</translation>
    </message>
    <message>
        <source>零件排样</source>
        <translation>Nest parts</translation>
    </message>
    <message>
        <source>支撑设计</source>
        <translation>Design supports</translation>
    </message>
    <message>
        <source>粉末材料</source>
        <translation>Powder material</translation>
    </message>
    <message>
        <source>切片规划</source>
        <translation>Slice plan</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>环境参数</source>
        <translation>Machine settings</translation>
    </message>
    <message>
        <source>分组名称</source>
        <translation>Group name</translation>
    </message>
    <message>
        <source>支撑名称前缀</source>
        <translation>Support name prefix</translation>
    </message>
    <message>
        <source>自动拖拽支撑已经完成</source>
        <translation>The supports have been dragged</translation>
    </message>
    <message>
        <source>是否要清空当前零件布局？</source>
        <translation>Clear the current part layout?</translation>
    </message>
    <message>
        <source>确定要删除所选零件吗？</source>
        <translation>Delete the selected parts?</translation>
    </message>
    <message>
        <source>删除对象</source>
        <translation>Delete what</translation>
    </message>
    <message>
        <source>检测到打印平台发生变化, 是否清除手动平台指定?</source>
        <translation>The build platform has changed. Clear the platforms assigned by hand?</translation>
    </message>
</context>
<context>
    <name>LicenseDialogUI</name>
    <message>
        <source>[动态链接库] / [工具软件] 开源许可</source>
        <translation>[Libraries] / [Tools] open-source licences</translation>
    </message>
    <message>
        <source>开源许可</source>
        <translation>Open-source licences</translation>
    </message>
</context>
<context>
    <name>MaterialParamViewUI</name>
    <message>
        <source>材料密度</source>
        <translation>Material density</translation>
    </message>
    <message>
        <source>松装密度</source>
        <translation>Bulk density</translation>
    </message>
    <message>
        <source>禁用氮气</source>
        <translation>No nitrogen</translation>
    </message>
    <message>
        <source>检测到此材料可能为【钛】，是否勾选%1</source>
        <translation>This material may be titanium. Tick%1?</translation>
    </message>
</context>
<context>
    <name>Measure3dFuncUI</name>
    <message>
        <source>三点</source>
        <translation>Three points</translation>
    </message>
    <message>
        <source>圆柱面</source>
        <translation>Cylinder</translation>
    </message>
    <message>
        <source>球面</source>
        <translation>Sphere</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>半径</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>夹角</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>壁厚</source>
        <translation>Wall thickness</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>圆心坐标</source>
        <translation>Centre coordinates</translation>
    </message>
    <message>
        <source>法向量</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>平面方程</source>
        <translation>Plane equation</translation>
    </message>
    <message>
        <source>表面积</source>
        <translation>Surface area</translation>
    </message>
    <message>
        <source>垂直距离</source>
        <translation>Perpendicular distance</translation>
    </message>
    <message>
        <source>垂直法向量</source>
        <translation>Perpendicular normal</translation>
    </message>
    <message>
        <source>最小 Z 坐标</source>
        <translation>Lowest Z coordinate</translation>
    </message>
    <message>
        <source>选择测量圆形上任意三个不同的点</source>
        <translation>Pick any three different points on the circle to measure</translation>
    </message>
    <message>
        <source>选择%1上任意三个两两不平行的平面</source>
        <translation>Pick any three pairwise non-parallel planes on the %1</translation>
    </message>
</context>
<context>
    <name>MeshTypeCtrlUI</name>
    <message>
        <source>更改零件类型</source>
        <translation>Change the part type</translation>
    </message>
    <message>
        <source>布尔运算</source>
        <translation>Boolean operation</translation>
    </message>
    <message>
        <source>填充线段</source>
        <translation>Hatch lines</translation>
    </message>
    <message>
        <source>光斑补偿</source>
        <translation>Beam offset</translation>
    </message>
    <message>
        <source>检测到该零件存在副本，是否将类型同步至所有副本零件？</source>
        <translation>This part has copies. Give all the copies the same type?</translation>
    </message>
</context>
<context>
    <name>MessageDialogUI</name>
    <message>
        <source>%1已经导出到文件%2</source>
        <translation>%1 exported to the file%2</translation>
    </message>
    <message>
        <source>%1保存失败，请稍后重试</source>
        <translation>%1 could not be saved; please try again later</translation>
    </message>
</context>
<context>
    <name>Modify3dFuncUI</name>
    <message>
        <source>编辑标记面</source>
        <translation>Edit marked faces</translation>
    </message>
    <message>
        <source>分割边线</source>
        <translation>Split edges</translation>
    </message>
    <message>
        <source>缝合孔边线</source>
        <translation>Stitch hole edges</translation>
    </message>
    <message>
        <source>逆序顶点</source>
        <translation>Reverse vertex order</translation>
    </message>
    <message>
        <source>简化网格面</source>
        <translation>Simplify faces</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert selection</translation>
    </message>
    <message>
        <source>多选</source>
        <translation>Multiple selection</translation>
    </message>
    <message>
        <source>孔洞边</source>
        <translation>hole edge</translation>
    </message>
    <message>
        <source>执行%1并及时修正边线的方向，可修复所有警告
%2还可以每次只修复同一个平面上的所有内外边线</source>
        <translation>Run%1and correct the edge directions in time to clear all warnings.
With%2you can also repair all inner and outer edges of one plane at a time.</translation>
    </message>
    <message>
        <source>包含内轮廓边线</source>
        <translation>Include inner contour edges</translation>
    </message>
    <message>
        <source>确定要删除所有标记面吗？</source>
        <translation>Delete all marked faces?</translation>
    </message>
    <message>
        <source>同一边线的所有线段不在同一个平面</source>
        <translation>the segments of one edge do not lie in one plane</translation>
    </message>
    <message>
        <source>边线未封闭</source>
        <translation>the edge is not closed</translation>
    </message>
    <message>
        <source>检测到可能的缝合异常：%1。确定要继续修复吗？</source>
        <translation>Possible stitching problems: %1. Continue the repair?</translation>
    </message>
</context>
<context>
    <name>NettyParamViewUI</name>
    <message>
        <source>零件支点</source>
        <translation>Part pivots</translation>
    </message>
    <message>
        <source>网格设置</source>
        <translation>Grid settings</translation>
    </message>
    <message>
        <source>旋转角度</source>
        <translation>Rotation angle</translation>
    </message>
    <message>
        <source>肋片角度</source>
        <translation>Rib angle</translation>
    </message>
    <message>
        <source>肋片宽度</source>
        <translation>Rib width</translation>
    </message>
    <message>
        <source>底座高度</source>
        <translation>Base height</translation>
    </message>
    <message>
        <source>支撑厚度</source>
        <translation>Support thickness</translation>
    </message>
    <message>
        <source>竖梁宽度</source>
        <translation>Post width</translation>
    </message>
    <message>
        <source>边缘补偿</source>
        <translation>Edge offset</translation>
    </message>
    <message>
        <source>分块尺寸</source>
        <translation>Block size</translation>
    </message>
    <message>
        <source>分块间隙</source>
        <translation>Block gap</translation>
    </message>
    <message>
        <source>栅格连接边线</source>
        <translation>Connect grid edges</translation>
    </message>
    <message>
        <source>边线节点肋片</source>
        <translation>Ribs at edge nodes</translation>
    </message>
    <message>
        <source>%1必须是%2的 3 倍以上</source>
        <translation>%1must be at least 3 times%2</translation>
    </message>
</context>
<context>
    <name>Packing3dFuncUI</name>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>形状</source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>忽略螺钉</source>
        <translation>Ignore screws</translation>
    </message>
    <message>
        <source>效果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>平台</source>
        <translation>Platform</translation>
    </message>
    <message>
        <source>按组分配</source>
        <translation>By group</translation>
    </message>
    <message>
        <source>整体</source>
        <translation>Whole</translation>
    </message>
    <message>
        <source>独立</source>
        <translation>Separate</translation>
    </message>
    <message>
        <source>快速</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>紧凑</source>
        <translation>Compact</translation>
    </message>
    <message>
        <source>请确保零件组数量与平台数量一致，否则会忽略此选项</source>
        <translation>The number of part groups must equal the number of platforms, otherwise this option is ignored</translation>
    </message>
</context>
<context>
    <name>ParamViewUI_Interface</name>
    <message>
        <source>参数名称%1已经存在（不区分大小写）！</source>
        <translation>The parameter name%1already exists (case is ignored)!</translation>
    </message>
    <message>
        <source>请先添加%1参数</source>
        <translation>Please add a%1parameter set first</translation>
    </message>
    <message>
        <source>确定要删除参数%1吗？</source>
        <translation>Delete the parameter set%1?</translation>
    </message>
    <message>
        <source>参数%1添加成功</source>
        <translation>Parameter set%1added</translation>
    </message>
    <message>
        <source>参数%1添加失败，请检查数据库配置或稍后重试</source>
        <translation>Parameter set%1could not be added; please check the database settings or try again later</translation>
    </message>
    <message>
        <source>参数%1删除成功</source>
        <translation>Parameter set%1deleted</translation>
    </message>
    <message>
        <source>参数%1删除失败，请检查数据库配置或稍后重试</source>
        <translation>Parameter set%1could not be deleted; please check the database settings or try again later</translation>
    </message>
    <message>
        <source>参数%1保存成功</source>
        <translation>Parameter set%1saved</translation>
    </message>
    <message>
        <source>参数%1保存失败，请检查数据库配置或稍后重试</source>
        <translation>Parameter set%1could not be saved; please check the database settings or try again later</translation>
    </message>
</context>
<context>
    <name>ParameterDialogUI</name>
    <message>
        <source>参数名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>材料牌号</source>
        <translation>Material grade</translation>
    </message>
    <message>
        <source>切片层厚</source>
        <translation>Layer thickness</translation>
    </message>
    <message>
        <source>参数管理</source>
        <translation>Parameter library</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>模板复制</source>
        <translation>From template</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>管理%1参数</source>
        <translation>Manage%1parameters</translation>
    </message>
    <message>
        <source>请先配置参数库路径</source>
        <translation>Please set the parameter library folder first</translation>
    </message>
    <message>
        <source>检测到参数重名冲突：%1@%2，是否替换本地参数？</source>
        <translation>Name conflict:%1@%2. Replace the local parameter set?</translation>
    </message>
    <message>
        <source>所有参数已经导入完成</source>
        <translation>All parameter sets have been imported</translation>
    </message>
    <message>
        <source>当前参数处于编辑状态，是否先保存参数？</source>
        <translation>The parameter set is being edited. Save it first?</translation>
    </message>
    <message>
        <source>已导入 %1 个参数，另有 %2 个未能写入参数库</source>
        <translation>%1 parameter sets were imported; %2 could not be written to the library</translation>
    </message>
</context>
<context>
    <name>PartItemCtrlUI</name>
    <message>
        <source>无法手动修改工程参数设置！</source>
        <translation>The parameter settings of a project cannot be changed by hand!</translation>
    </message>
    <message>
        <source>总层数</source>
        <translation>Layers</translation>
    </message>
    <message>
        <source>工具属性</source>
        <translation>Tool attribute</translation>
    </message>
</context>
<context>
    <name>PartTreeCtrlUI</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>更改层厚</source>
        <translation>Change the layer thickness</translation>
    </message>
    <message>
        <source>指定平台</source>
        <translation>Assign a platform</translation>
    </message>
    <message>
        <source>三维重建</source>
        <translation>3D rebuild</translation>
    </message>
    <message>
        <source>修复</source>
        <translation>Repair</translation>
    </message>
    <message>
        <source>零件名称</source>
        <translation>Part name</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>精度</source>
        <translation>Precision</translation>
    </message>
</context>
<context>
    <name>PkflatParamViewUI</name>
    <message>
        <source>旋转步距</source>
        <translation>Rotation step</translation>
    </message>
    <message>
        <source>排样间距</source>
        <translation>Nesting spacing</translation>
    </message>
    <message>
        <source>零件高度</source>
        <translation>Part height</translation>
    </message>
    <message>
        <source>贴边余量</source>
        <translation>Edge margin</translation>
    </message>
    <message>
        <source>微区面积</source>
        <translation>Cell area</translation>
    </message>
    <message>
        <source>保留内孔</source>
        <translation>Keep inner holes</translation>
    </message>
    <message>
        <source>填充系数</source>
        <translation>Fill factor</translation>
    </message>
    <message>
        <source>最优取向</source>
        <translation>Best orientation</translation>
    </message>
</context>
<context>
    <name>PknestParamViewUI</name>
    <message>
        <source>排样间距</source>
        <translation>Nesting spacing</translation>
    </message>
    <message>
        <source>拟合精度</source>
        <translation>Fitting precision</translation>
    </message>
    <message>
        <source>零件高度</source>
        <translation>Part height</translation>
    </message>
    <message>
        <source>贴边余量</source>
        <translation>Edge margin</translation>
    </message>
    <message>
        <source>最优取向</source>
        <translation>Best orientation</translation>
    </message>
    <message>
        <source>保留内孔</source>
        <translation>Keep inner holes</translation>
    </message>
    <message>
        <source>Z 平移</source>
        <translation>Z shift</translation>
    </message>
    <message>
        <source>惰性旋转</source>
        <translation>Lazy rotation</translation>
    </message>
    <message>
        <source>最小角度</source>
        <translation>Minimum angle</translation>
    </message>
    <message>
        <source>最大角度</source>
        <translation>Maximum angle</translation>
    </message>
    <message>
        <source>旋转步距</source>
        <translation>Rotation step</translation>
    </message>
    <message>
        <source>%1模式下%2只能为 0 或 90</source>
        <translation>In%1mode,%2can only be 0 or 90</translation>
    </message>
</context>
<context>
    <name>PlanSliceItemUI</name>
    <message>
        <source>填充参数</source>
        <translation>Hatch settings</translation>
    </message>
    <message>
        <source>填充类型</source>
        <translation>Hatch type</translation>
    </message>
    <message>
        <source>网格尺寸</source>
        <translation>Cell size</translation>
    </message>
    <message>
        <source>扫描间距</source>
        <translation>Hatch spacing</translation>
    </message>
    <message>
        <source>短线系数</source>
        <translation>Short line factor</translation>
    </message>
    <message>
        <source>角度切换</source>
        <translation>Angle change</translation>
    </message>
    <message>
        <source>基准角度</source>
        <translation>Base angle</translation>
    </message>
    <message>
        <source>重叠宽度</source>
        <translation>Overlap width</translation>
    </message>
    <message>
        <source>动态分割</source>
        <translation>Dynamic split</translation>
    </message>
    <message>
        <source>多次扫描</source>
        <translation>Multiple passes</translation>
    </message>
    <message>
        <source>窄带优化</source>
        <translation>Narrow band optimisation</translation>
    </message>
    <message>
        <source>隔离边距</source>
        <translation>Border margin</translation>
    </message>
    <message>
        <source>扫描排序</source>
        <translation>Scan order</translation>
    </message>
    <message>
        <source>轮廓起点</source>
        <translation>Contour start</translation>
    </message>
    <message>
        <source>风场角度</source>
        <translation>Gas flow angle</translation>
    </message>
    <message>
        <source>最短条带</source>
        <translation>Shortest stripe</translation>
    </message>
    <message>
        <source>角度隔层</source>
        <translation>Alternate angles</translation>
    </message>
    <message>
        <source>循环角度</source>
        <translation>Cycle angles</translation>
    </message>
    <message>
        <source>半角逗号</source>
        <translation>Comma separated</translation>
    </message>
    <message>
        <source>过渡参数</source>
        <translation>Transition settings</translation>
    </message>
    <message>
        <source>过渡方式</source>
        <translation>Transition mode</translation>
    </message>
    <message>
        <source>偏置距离</source>
        <translation>Offset distance</translation>
    </message>
    <message>
        <source>偏置次数</source>
        <translation>Offset count</translation>
    </message>
    <message>
        <source>首次偏置</source>
        <translation>First offset</translation>
    </message>
    <message>
        <source>适用层数</source>
        <translation>Layers</translation>
    </message>
    <message>
        <source>简化顶点</source>
        <translation>Simplify vertices</translation>
    </message>
    <message>
        <source>扫描参数</source>
        <translation>Scan settings</translation>
    </message>
    <message>
        <source>棋盘格</source>
        <translation>Chessboard</translation>
    </message>
    <message>
        <source>蜂窝网</source>
        <translation>Honeycomb</translation>
    </message>
    <message>
        <source>八边形</source>
        <translation>Octagons</translation>
    </message>
    <message>
        <source>平行线</source>
        <translation>Parallel lines</translation>
    </message>
    <message>
        <source>条带线</source>
        <translation>Stripes</translation>
    </message>
    <message>
        <source>最优解</source>
        <translation>Best fit</translation>
    </message>
    <message>
        <source>偏置</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>充满</source>
        <translation>Fill</translation>
    </message>
    <message>
        <source>深度优先</source>
        <translation>Depth first</translation>
    </message>
    <message>
        <source>广度优先</source>
        <translation>Breadth first</translation>
    </message>
    <message>
        <source>线段长度</source>
        <translation>Segment length</translation>
    </message>
    <message>
        <source>%1通常应该大于或等于%2/%3</source>
        <translation>%1should usually be at least%2/%3</translation>
    </message>
    <message>
        <source>扫描线</source>
        <translation>Scan lines</translation>
    </message>
</context>
<context>
    <name>PreviewFuncUI</name>
    <message>
        <source>透明度</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>预览层号</source>
        <translation>Preview layer</translation>
    </message>
    <message>
        <source>单层</source>
        <translation>Single layer</translation>
    </message>
    <message>
        <source>间隔层数</source>
        <translation>Layer interval</translation>
    </message>
    <message>
        <source>隔层</source>
        <translation>Every nth layer</translation>
    </message>
    <message>
        <source>所有层</source>
        <translation>All layers</translation>
    </message>
</context>
<context>
    <name>PreviewWidgetGL</name>
    <message>
        <source>由于零件数量太多，小窗预览已自动优化</source>
        <translation>There are too many parts, so the small preview has been simplified</translation>
    </message>
    <message>
        <source>由于模型数据太大，小窗预览已自动优化</source>
        <translation>The model data is too large, so the small preview has been simplified</translation>
    </message>
</context>
<context>
    <name>ProcessParamCopyUI</name>
    <message>
        <source>参数母本</source>
        <translation>Template set</translation>
    </message>
    <message>
        <source>副本数量</source>
        <translation>Copies</translation>
    </message>
    <message>
        <source>参数类型</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>数据文本</source>
        <translation>Values</translation>
    </message>
    <message>
        <source>参数列表</source>
        <translation>Parameter list</translation>
    </message>
    <message>
        <source>轮廓功率</source>
        <translation>Contour power</translation>
    </message>
    <message>
        <source>轮廓速度</source>
        <translation>Contour speed</translation>
    </message>
    <message>
        <source>扫描间距</source>
        <translation>Hatch spacing</translation>
    </message>
    <message>
        <source>填充功率</source>
        <translation>Hatch power</translation>
    </message>
    <message>
        <source>环形功率</source>
        <translation>Ring power</translation>
    </message>
    <message>
        <source>填充速度</source>
        <translation>Hatch speed</translation>
    </message>
    <message>
        <source>重叠宽度</source>
        <translation>Overlap width</translation>
    </message>
    <message>
        <source>隔离边距</source>
        <translation>Border margin</translation>
    </message>
    <message>
        <source>名称后缀</source>
        <translation>Name suffix</translation>
    </message>
    <message>
        <source>需要清空参数列表才能更改副本数量，是否继续？</source>
        <translation>The parameter list must be cleared to change the number of copies. Continue?</translation>
    </message>
    <message>
        <source>%1已经添加，如果需要更新，请先删除</source>
        <translation>%1has already been added; delete it first to change it</translation>
    </message>
    <message>
        <source>添加失败，参数数据个数与副本数量不一致</source>
        <translation>Not added: the number of values differs from the number of copies</translation>
    </message>
    <message>
        <source>确认要从列表中删除%1吗</source>
        <translation>Remove%1from the list?</translation>
    </message>
    <message>
        <source>还未添加%1，是否使用默认设置？</source>
        <translation>No%1has been added yet. Use the default?</translation>
    </message>
    <message>
        <source>参数%1添加失败，可能是存在同名参数</source>
        <translation>Parameter set%1was not added; a set of the same name may exist</translation>
    </message>
    <message>
        <source>模板参数批量添加成功</source>
        <translation>The parameter sets have been added from the template</translation>
    </message>
    <message>
        <source>检测到参数列表不为空，是否确认退出？</source>
        <translation>The parameter list is not empty. Leave anyway?</translation>
    </message>
</context>
<context>
    <name>ProcessParamViewUI</name>
    <message>
        <source>切片</source>
        <translation>Slice</translation>
    </message>
    <message>
        <source>零件</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>初始</source>
        <translation>Initial</translation>
    </message>
    <message>
        <source>支撑</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>上表面</source>
        <translation>Up-skin</translation>
    </message>
    <message>
        <source>下表面</source>
        <translation>Down-skin</translation>
    </message>
    <message>
        <source>拼接</source>
        <translation>Stitching</translation>
    </message>
    <message>
        <source>初始层数</source>
        <translation>Initial layers</translation>
    </message>
    <message>
        <source>上/下平面优化</source>
        <translation>Up/down-skin optimisation</translation>
    </message>
    <message>
        <source>轮廓过渡补偿</source>
        <translation>Contour transition offset</translation>
    </message>
    <message>
        <source>确保轮廓完整</source>
        <translation>Keep contours whole</translation>
    </message>
    <message>
        <source>快速填充</source>
        <translation>Fast hatching</translation>
    </message>
    <message>
        <source>仅限直角</source>
        <translation>Right angles only</translation>
    </message>
    <message>
        <source>转换壳体</source>
        <translation>Convert to shell</translation>
    </message>
    <message>
        <source>壳体壁厚</source>
        <translation>Shell thickness</translation>
    </message>
    <message>
        <source>重叠宽度</source>
        <translation>Overlap width</translation>
    </message>
    <message>
        <source>适用层数</source>
        <translation>Layers</translation>
    </message>
    <message>
        <source>强制拼接</source>
        <translation>Force stitching</translation>
    </message>
    <message>
        <source>打印隔层</source>
        <translation>Supports printed on</translation>
    </message>
    <message>
        <source>实心强化</source>
        <translation>Solid reinforcement</translation>
    </message>
    <message>
        <source>直连填充</source>
        <translation>Connected hatching</translation>
    </message>
    <message>
        <source>实心无轮廓</source>
        <translation>Solid without contours</translation>
    </message>
    <message>
        <source>粘贴全部</source>
        <translation>Paste all</translation>
    </message>
    <message>
        <source>%1拼接设计模式下%2不能大于%3</source>
        <translation>In%1stitching design mode, %2 cannot be larger than %3</translation>
    </message>
    <message>
        <source>%1%2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1，确定要继续吗？</source>
        <translation>%1. Continue?</translation>
    </message>
    <message>
        <source>检测到%1未开启，在壳体加速模式下可能会影响零件表面质量</source>
        <translation>%1is off; in shell acceleration mode this may spoil the surface quality of the parts</translation>
    </message>
    <message>
        <source>请注意：%1和%2类型不一致</source>
        <translation>Note: the types of%1and%2differ</translation>
    </message>
    <message>
        <source>检测到%1未开启，%2无法形成实质性加速</source>
        <translation>%1is off, so%2gives no real speed-up</translation>
    </message>
    <message>
        <source>确定要恢复所有参数为默认值吗？</source>
        <translation>Reset all settings to their defaults?</translation>
    </message>
</context>
<context>
    <name>ProgressDialogUI</name>
    <message>
        <source>完成进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>运行时间</source>
        <translation>Elapsed time</translation>
    </message>
    <message>
        <source>%1，请耐心等待...</source>
        <translation>%1, please wait...</translation>
    </message>
    <message>
        <source>操作完成，总计耗时%1h:mm:ss</source>
        <translation>Done. Total time%1h:mm:ss</translation>
    </message>
    <message>
        <source>取消指令已经发送，请耐心等待...</source>
        <translation>Cancelling, please wait...</translation>
    </message>
    <message>
        <source>确定要取消当前处理进程吗？</source>
        <translation>Cancel the running operation?</translation>
    </message>
    <message>
        <source>操作已取消，总计耗时%1h:mm:ss</source>
        <translation>Cancelled. Total time%1h:mm:ss</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>零件修复失败，保留原来的网格：%1%2</source>
        <translation>The part could not be repaired; its original mesh is kept: %1%2</translation>
    </message>
    <message>
        <source>网格为空，无法修复</source>
        <translation>the mesh is empty and cannot be repaired</translation>
    </message>
    <message>
        <source>孔洞无法全部封闭</source>
        <translation>not every hole could be closed</translation>
    </message>
    <message>
        <source>非流形边无法全部消除</source>
        <translation>not every non-manifold edge could be removed</translation>
    </message>
    <message>
        <source>自相交无法全部消除</source>
        <translation>not every self-intersection could be removed</translation>
    </message>
    <message>
        <source>无法确定实体的内外方向</source>
        <translation>the inside and outside of the solid could not be told apart</translation>
    </message>
    <message>
        <source>修复后网格为空</source>
        <translation>nothing of the mesh would be left</translation>
    </message>
    <message>
        <source>修复计算失败（内存不足或几何计算出错）</source>
        <translation>the repair computation failed (out of memory or a geometric error)</translation>
    </message>
    <message>
        <source>：零件有%1条开放边、%2条非流形边，修复后仍有%3条开放边、%4条非流形边</source>
        <translation>: the part has %1 open and %2 non-manifold edges, %3 open and %4 non-manifold edges stayed after the repair</translation>
    </message>
    <message>
        <source>%1个壳体被翻转</source>
        <translation>%1 shells turned inside out</translation>
    </message>
    <message>
        <source>保留了%1个空腔</source>
        <translation>%1 cavities kept</translation>
    </message>
    <message>
        <source>删除了%1个小碎片（共%2个面）</source>
        <translation>%1 small loose pieces removed (%2 faces)</translation>
    </message>
    <message>
        <source>%1个壳体并入其他壳体，重叠体积%2 mm³</source>
        <translation>%1 shells joined into others, overlapping volume %2 mm³</translation>
    </message>
    <message>
        <source>填充了%1个空腔，体积%2 mm³</source>
        <translation>%1 cavities filled, volume %2 mm³</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>零件已修复：%1%2</source>
        <translation>The part was repaired: %1%2</translation>
    </message>
    <message>
        <source>选取%1</source>
        <translation>Choose %1</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>Enter %1</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>错误，非相关人员请勿操作！</source>
        <translation>Wrong. Authorised staff only!</translation>
    </message>
    <message>
        <source>操作软件</source>
        <translation> the program</translation>
    </message>
    <message>
        <source>确定要退出%1吗？</source>
        <translation>Do you really want to quit%1?</translation>
    </message>
    <message>
        <source>点击更改颜色</source>
        <translation>Click to change the colour</translation>
    </message>
    <message>
        <source>改变字号可能会造成部分界面显示异常，确定要更改字号吗?</source>
        <translation>Changing the font size may upset the layout of some views. Change the font size?</translation>
    </message>
    <message>
        <source>部分显示需要重启软件才能生效</source>
        <translation>Some views change only after the program restarts</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>加载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>选取</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>平移</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>运行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>检测到磁盘%1空间不足，软件已禁止启动，以防系统或软件运行异常。请清理磁盘空间后重试，如需帮助请联系技术支持</source>
        <translation>The disk%1is short of free space. The program does not start, so that neither the system nor the program runs into trouble. Please free some disk space and try again; technical support can help.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>文件无法读取</source>
        <translation>The file cannot be read</translation>
    </message>
    <message>
        <source>文件过大（%1），可用内存不足以读取</source>
        <translation>The file is too large (%1) to be read in the free memory</translation>
    </message>
    <message>
        <source>布局中的网格过大（%1），可用内存不足以读取：%2</source>
        <translation>A mesh of the layout is too large (%1) to be read in the free memory: %2</translation>
    </message>
    <message>
        <source>布局中有%1个网格的编号无效，未读取</source>
        <translation>%1 meshes of the layout have an invalid id and were not read</translation>
    </message>
    <message>
        <source>布局中有%1个网格的数据已损坏或不完整，未读取</source>
        <translation>%1 meshes of the layout have damaged or incomplete data and were not read</translation>
    </message>
    <message>
        <source>压缩包要解压的内容超过 %1 的上限</source>
        <translation>The archive holds more to unpack than the limit of %1</translation>
    </message>
    <message>
        <source>磁盘剩余空间不足（解压后须保留 %1 空闲），无法解压文件</source>
        <translation>Too little free disk space to unpack the file (%1 must stay free after unpacking)</translation>
    </message>
    <message>
        <source>文件是UTF-16编码的文本，请另存为ASCII或UTF-8编码</source>
        <translation>The file is text in UTF-16; save it as ASCII or UTF-8</translation>
    </message>
    <message>
        <source>文件中有为负数的数量</source>
        <translation>The file holds a negative count</translation>
    </message>
    <message>
        <source>文件中有角点数超过其记录所含编号的多边形</source>
        <translation>The file holds a polygon of more corners than its record lists</translation>
    </message>
    <message>
        <source>文件中面片的顶点编号超出顶点数量</source>
        <translation>Faces in the file name vertices past the vertex count</translation>
    </message>
    <message>
        <source>文件名含有压缩工具当作通配符的字符（* 或 ?）</source>
        <translation>The file name holds a character the archive tool takes as a wildcard (* or ?)</translation>
    </message>
    <message>
        <source>文件中的面片多于其记录的数量</source>
        <translation>The file holds more facets than its count says</translation>
    </message>
    <message>
        <source>“%1”的值 %2 不在 %3 至 %4 之内，已改用默认值 %5</source>
        <translation>the value %2 of “%1” is not within %3 to %4; the default %5 is used instead</translation>
    </message>
    <message>
        <source>“minZ”（%1）大于“maxZ”（%2），两者已改用默认值 0</source>
        <translation>“minZ” (%1) is above “maxZ” (%2); both take the default 0 instead</translation>
    </message>
    <message>
        <source>%1中有 %2 个参数值无效或超出范围，已改用默认值或范围内最近的值（表 %3）</source>
        <translation>%1 holds %2 parameter values that are invalid or out of range; the defaults or the nearest values in range are used instead (table %3)</translation>
    </message>
    <message>
        <source>%1的表 %2 未能读完，文件可能已损坏：只读到 %3 个参数</source>
        <translation>The table %2 of %1 could not be read to its end; the file may be damaged: only %3 parameter sets were read</translation>
    </message>
    <message>
        <source>%1中有 %2 个零件的位置变换无效（非有限数值、缩放或平移超出范围），未读取</source>
        <translation>%1 holds %2 parts whose placement is invalid (values that are not finite, a scale or shift out of range); they were not read</translation>
    </message>
    <message>
        <source>工程文件%1中%2</source>
        <translation>In the project file %1: %2</translation>
    </message>
    <message>
        <source>%1已导入，但有 %2 个面片未导入：%3</source>
        <translation>%1 was imported, but %2 faces were left out: %3</translation>
    </message>
    <message>
        <source>解压出的内容超过压缩包记录的大小</source>
        <translation>The unpacked content is larger than the archive lists</translation>
    </message>
    <message>
        <source>文件为空</source>
        <translation>The file is empty</translation>
    </message>
    <message>
        <source>文件内容不是%1格式</source>
        <translation>The file&apos;s content is not in the %1 format</translation>
    </message>
    <message>
        <source>文件数据已损坏或不完整</source>
        <translation>The file&apos;s data is damaged or incomplete</translation>
    </message>
    <message>
        <source>文件中有无效的坐标值</source>
        <translation>The file has invalid coordinates</translation>
    </message>
    <message>
        <source>网格顶点数量超出上限</source>
        <translation>The mesh has more vertices than allowed</translation>
    </message>
    <message>
        <source>文件中没有切层轮廓</source>
        <translation>The file holds no slice contours</translation>
    </message>
    <message>
        <source>文件中没有三角面片</source>
        <translation>The file holds no triangles</translation>
    </message>
    <message>
        <source>不支持此文件格式</source>
        <translation>This file format is not supported</translation>
    </message>
    <message>
        <source>零件数量已达上限</source>
        <translation>The number of parts has reached its limit</translation>
    </message>
    <message>
        <source>另有%1个文件导入失败</source>
        <translation>%1 more files could not be imported</translation>
    </message>
    <message>
        <source>%1已经完成</source>
        <translation>%1has finished</translation>
    </message>
    <message>
        <source>%1保存失败，请稍后重试</source>
        <translation>%1could not be saved; please try again later</translation>
    </message>
    <message>
        <source>随机</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>垂直</source>
        <translation>Perpendicular</translation>
    </message>
    <message>
        <source>恒定</source>
        <translation>Constant</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Cycle</translation>
    </message>
    <message>
        <source>所有层</source>
        <translation>All layers</translation>
    </message>
    <message>
        <source>偶数层</source>
        <translation>Even layers</translation>
    </message>
    <message>
        <source>奇数层</source>
        <translation>Odd layers</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>振镜</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>平台</source>
        <translation>Platform</translation>
    </message>
    <message>
        <source>层厚必须大于0！</source>
        <translation>The layer thickness must be above 0!</translation>
    </message>
    <message>
        <source>高度范围[%1, %2]无效：终点必须高于起点！</source>
        <translation>The height range [%1, %2] is invalid: the end must be above the start!</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>可能为片体结构</source>
        <translation>may be a sheet</translation>
    </message>
    <message>
        <source>拓扑信息完好</source>
        <translation>The topology is sound</translation>
    </message>
    <message>
        <source>片体</source>
        <translation>Sheet</translation>
    </message>
    <message>
        <source>外壳</source>
        <translation>Shell</translation>
    </message>
    <message>
        <source>异形</source>
        <translation>Irregular</translation>
    </message>
    <message>
        <source>实心</source>
        <translation>Solid</translation>
    </message>
    <message>
        <source>[%1]个无效三角形</source>
        <translation>[%1] degenerate triangles</translation>
    </message>
    <message>
        <source>[%1]对重叠三角形</source>
        <translation>[%1] overlapping triangle pairs</translation>
    </message>
    <message>
        <source>[%1]条孤立坏边</source>
        <translation>[%1] open edges</translation>
    </message>
    <message>
        <source>[%1]个无效顶点</source>
        <translation>[%1] loose vertices</translation>
    </message>
    <message>
        <source>正在处理%1</source>
        <translation>Running %1</translation>
    </message>
    <message>
        <source>标签或所选面片不是封闭的实体</source>
        <translation>The label or the picked faces are not a closed solid</translation>
    </message>
    <message>
        <source>标签不是封闭的实体</source>
        <translation>The label is not a closed solid</translation>
    </message>
    <message>
        <source>凸起的文字无法与零件合并成一个实体</source>
        <translation>The raised text cannot be united with the part into one solid</translation>
    </message>
    <message>
        <source>标签没有落在所选面片上</source>
        <translation>The label does not lie on the picked faces</translation>
    </message>
    <message>
        <source>所选面片无法围成封闭的实体</source>
        <translation>The picked faces cannot enclose a closed solid</translation>
    </message>
    <message>
        <source>文字只在点或边上碰到零件，没有刻进零件</source>
        <translation>The text touches the part only at points or along edges and cuts nothing into it</translation>
    </message>
    <message>
        <source>没有文字刻进零件：文字没有到达所选面片下的零件</source>
        <translation>No text cuts into the part: the text does not reach the part under the picked faces</translation>
    </message>
    <message>
        <source>刻字深度超过了文字下方的壁厚，会把零件刻穿，请减小刻字深度</source>
        <translation>The engraving is deeper than the wall under the text and would cut through the part; make it shallower</translation>
    </message>
    <message>
        <source>刻字后的零件存为单精度后不再是封闭、无自相交的实体</source>
        <translation>Stored in single precision, the engraved part would no longer be a closed solid free of self-intersections</translation>
    </message>
    <message>
        <source>刻字的布尔运算失败</source>
        <translation>The Boolean operation of the lettering failed</translation>
    </message>
    <message>
        <source>排样间距必须大于0，未执行排样</source>
        <translation>The nesting spacing must be above 0; nothing was nested</translation>
    </message>
    <message>
        <source>上一次的任务仍在运行，请稍后重试！</source>
        <translation>The previous job is still running; please try again later!</translation>
    </message>
    <message>
        <source>排样间距</source>
        <translation>Nesting spacing</translation>
    </message>
    <message>
        <source>零件高度</source>
        <translation>Part height</translation>
    </message>
    <message>
        <source>贴边余量</source>
        <translation>Edge margin</translation>
    </message>
    <message>
        <source>最优取向</source>
        <translation>Best orientation</translation>
    </message>
    <message>
        <source>旋转步距</source>
        <translation>Rotation step</translation>
    </message>
    <message>
        <source>保留内孔</source>
        <translation>Keep inner holes</translation>
    </message>
    <message>
        <source>基板平台</source>
        <translation>Build platform</translation>
    </message>
    <message>
        <source>扁平排样</source>
        <translation>Flat nesting</translation>
    </message>
    <message>
        <source>嵌套排样</source>
        <translation>3D nesting</translation>
    </message>
    <message>
        <source>加强拉杆</source>
        <translation>Tie rods</translation>
    </message>
    <message>
        <source>立柱支撑</source>
        <translation>Stick supports</translation>
    </message>
    <message>
        <source>桁架支撑</source>
        <translation>Truss supports</translation>
    </message>
    <message>
        <source>树形支撑</source>
        <translation>Tree supports</translation>
    </message>
    <message>
        <source>网络支撑</source>
        <translation>Net supports</translation>
    </message>
    <message>
        <source>粉末材料</source>
        <translation>Powder material</translation>
    </message>
    <message>
        <source>切片规划</source>
        <translation>Slice plan</translation>
    </message>
    <message>
        <source>设备环境</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>网格镂空</source>
        <translation>Mesh hollowing</translation>
    </message>
    <message>
        <source>鞋模镂空</source>
        <translation>Shoe hollowing</translation>
    </message>
    <message>
        <source>齿科支架</source>
        <translation>Dental frames</translation>
    </message>
    <message>
        <source>数字光刻</source>
        <translation>DLP projection</translation>
    </message>
    <message>
        <source>十字识别</source>
        <translation>Cross marks</translation>
    </message>
    <message>
        <source>时间预估</source>
        <translation>Time estimate</translation>
    </message>
    <message>
        <source>激光扫描</source>
        <translation>Laser scanning</translation>
    </message>
    <message>
        <source>参数总成</source>
        <translation>Parameter bundle</translation>
    </message>
    <message>
        <source>附属资源</source>
        <translation>Resources</translation>
    </message>
    <message>
        <source>切片层厚</source>
        <translation>Layer thickness</translation>
    </message>
    <message>
        <source>无效的参数名称，因为包含非法字符【%1】！</source>
        <translation>Invalid parameter name: it contains the illegal character [%1]!</translation>
    </message>
    <message>
        <source>支撑最小长度</source>
        <translation>Minimum support length</translation>
    </message>
    <message>
        <source>节点间距</source>
        <translation>Node spacing</translation>
    </message>
    <message>
        <source>零件避让</source>
        <translation>Part clearance</translation>
    </message>
    <message>
        <source>外围延申</source>
        <translation>Outer extension</translation>
    </message>
    <message>
        <source>基本设置</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>零件支点</source>
        <translation>Part pivots</translation>
    </message>
    <message>
        <source>肋片角度</source>
        <translation>Rib angle</translation>
    </message>
    <message>
        <source>肋片宽度</source>
        <translation>Rib width</translation>
    </message>
    <message>
        <source>支撑厚度</source>
        <translation>Support thickness</translation>
    </message>
    <message>
        <source>旋转角度</source>
        <translation>Rotation angle</translation>
    </message>
    <message>
        <source>每层额外延时</source>
        <translation>Extra delay per layer</translation>
    </message>
    <message>
        <source>第一阶段铺粉</source>
        <translation>First recoating stage</translation>
    </message>
    <message>
        <source>第二阶段铺粉</source>
        <translation>Second recoating stage</translation>
    </message>
    <message>
        <source>单次跳转延时</source>
        <translation>Delay per jump</translation>
    </message>
    <message>
        <source>误差校正系数</source>
        <translation>Correction factor</translation>
    </message>
    <message>
        <source>平均扫描系数</source>
        <translation>Mean scan factor</translation>
    </message>
    <message>
        <source>平均跳转速度</source>
        <translation>Mean jump speed</translation>
    </message>
    <message>
        <source>铺粉方式</source>
        <translation>Recoating mode</translation>
    </message>
    <message>
        <source>%1导入失败：%2</source>
        <translation>%1could not be imported: %2</translation>
    </message>
    <message>
        <source>软件崩溃</source>
        <translation>The program crashed</translation>
    </message>
    <message>
        <source>软件崩溃信息已经记录，请向技术人员提交崩溃文件以获得支持</source>
        <translation>The crash has been recorded. Please send the crash file to technical support for help</translation>
    </message>
    <message>
        <source>初始</source>
        <translation>Initial</translation>
    </message>
    <message>
        <source>支撑</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>零件</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>上表面</source>
        <translation>Up-skin</translation>
    </message>
    <message>
        <source>下表面</source>
        <translation>Down-skin</translation>
    </message>
    <message>
        <source>内填充</source>
        <translation>Core</translation>
    </message>
    <message>
        <source>填充线</source>
        <translation>Hatch lines</translation>
    </message>
    <message>
        <source>轮廓线</source>
        <translation>Contour lines</translation>
    </message>
    <message>
        <source>外轮廓</source>
        <translation>Outer contours</translation>
    </message>
    <message>
        <source>内轮廓</source>
        <translation>Inner contours</translation>
    </message>
    <message>
        <source>部分文字没有贴在所选面片上（会悬空）</source>
        <translation>part of the text does not rest on the picked faces (it would float)</translation>
    </message>
    <message>
        <source>刻字后的零件不再是封闭的实体</source>
        <translation>the engraved part would no longer be a closed solid</translation>
    </message>
    <message>
        <source>布局或切片规划有未保存的更改，确定要退出%1吗？</source>
        <translation>The layout or its slice plans have unsaved changes. Do you really want to quit%1?</translation>
    </message>
    <message>
        <source>关闭</source>
        <comment>a feature switched off</comment>
        <translation>Off</translation>
    </message>
    <message>
        <source>%1的文件名太长，未保存；请换一个短些的名称</source>
        <translation>The file name of %1is too long; nothing was saved. Please choose a shorter name</translation>
    </message>
    <message>
        <source>%1正被另一次保存写入，本次未保存</source>
        <translation>%1is being written by another save; this save wrote nothing</translation>
    </message>
    <message>
        <source>%1已被另一次保存写入，本次未保存</source>
        <translation>%1was written by another save meanwhile; this save wrote nothing</translation>
    </message>
    <message>
        <source>%1保存失败：文件夹不存在</source>
        <translation>%1could not be saved: the folder does not exist</translation>
    </message>
    <message>
        <source>%1保存失败：文件夹不可写入</source>
        <translation>%1could not be saved: the folder cannot be written to</translation>
    </message>
    <message>
        <source>%1保存失败：磁盘空间不足</source>
        <translation>%1could not be saved: the disk is full</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>层厚</source>
        <translation>Layer thickness</translation>
    </message>
    <message>
        <source>重叠宽度</source>
        <translation>Overlap width</translation>
    </message>
    <message>
        <source>隔离边距</source>
        <translation>Border margin</translation>
    </message>
    <message>
        <source>扫描间距</source>
        <translation>Hatch spacing</translation>
    </message>
</context>
<context>
    <name>Repair3dFuncUI</name>
    <message>
        <source>法向量</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>孔洞</source>
        <translation>Holes</translation>
    </message>
    <message>
        <source>非流形</source>
        <translation>Non-manifold</translation>
    </message>
    <message>
        <source>重叠面</source>
        <translation>Overlapping faces</translation>
    </message>
</context>
<context>
    <name>Review2dToolUI</name>
    <message>
        <source>面积</source>
        <translation>Area</translation>
    </message>
    <message>
        <source>相邻层面积误差大于此阈值视为突变</source>
        <translation>An area change between adjacent layers above this threshold counts as a jump</translation>
    </message>
    <message>
        <source>分析</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>切片分析</source>
        <translation>Slice analysis</translation>
    </message>
    <message>
        <source>轮廓</source>
        <translation>Contours</translation>
    </message>
    <message>
        <source>小于此阈值的轮廓可以忽略不计</source>
        <translation>Contours below this threshold are ignored</translation>
    </message>
    <message>
        <source>未查询到突变层数据</source>
        <translation>No layers with jumps were found</translation>
    </message>
    <message>
        <source>正在分析可能存在突变的层数据</source>
        <translation>Looking for layers with jumps</translation>
    </message>
</context>
<context>
    <name>Scaffold3dFuncUI</name>
    <message>
        <source>识别</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>翻转</source>
        <translation>Flip</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>左右两列</source>
        <translation>Two columns</translation>
    </message>
    <message>
        <source>左列镜像</source>
        <translation>Mirror the left column</translation>
    </message>
    <message>
        <source>是否已经执行过%1了？</source>
        <translation>Has%1been run already?</translation>
    </message>
</context>
<context>
    <name>ScaffoldParamViewUI</name>
    <message>
        <source>倾斜角度</source>
        <translation>Tilt angle</translation>
    </message>
    <message>
        <source>调整步距</source>
        <translation>Adjustment step</translation>
    </message>
    <message>
        <source>拟合误差</source>
        <translation>Fitting tolerance</translation>
    </message>
</context>
<context>
    <name>ScanSortCtrlUI</name>
    <message>
        <source>更改排序</source>
        <translation>Change the order</translation>
    </message>
    <message>
        <source>类型顺序</source>
        <translation>Type order</translation>
    </message>
    <message>
        <source>优先级别</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>扫描排序</source>
        <translation>Scan order</translation>
    </message>
    <message>
        <source>强制风场排序</source>
        <translation>Always order by gas flow</translation>
    </message>
    <message>
        <source>风场</source>
        <translation>Gas flow</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
</context>
<context>
    <name>ScrapSliceItemUI</name>
    <message>
        <source>拼接设计</source>
        <translation>Stitching design</translation>
    </message>
    <message>
        <source>整体拼接宽度</source>
        <translation>Total stitching width</translation>
    </message>
    <message>
        <source>波段形状</source>
        <translation>Wave shape</translation>
    </message>
    <message>
        <source>填充重叠宽度</source>
        <translation>Hatch overlap width</translation>
    </message>
    <message>
        <source>波长系数</source>
        <translation>Wavelength factor</translation>
    </message>
    <message>
        <source>轮廓期望延申</source>
        <translation>Contour extension</translation>
    </message>
    <message>
        <source>振荡系数</source>
        <translation>Amplitude factor</translation>
    </message>
    <message>
        <source>竖纹拼接</source>
        <translation>Vertical stitching</translation>
    </message>
    <message>
        <source>拼接位置随机摆动</source>
        <translation>Random stitching position</translation>
    </message>
    <message>
        <source>鞋模 6 激光定制</source>
        <translation>Shoe moulds, 6 lasers</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curve</translation>
    </message>
    <message>
        <source>原生</source>
        <translation>Native</translation>
    </message>
    <message>
        <source>余弦波</source>
        <translation>Cosine</translation>
    </message>
    <message>
        <source>锯齿波</source>
        <translation>Sawtooth</translation>
    </message>
    <message>
        <source>方形波</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>随机波</source>
        <translation>Random</translation>
    </message>
</context>
<context>
    <name>SectSliceItemUI</name>
    <message>
        <source>光斑补偿</source>
        <translation>Beam offset</translation>
    </message>
    <message>
        <source>外轮廓内缩</source>
        <translation>Shrink outer contours</translation>
    </message>
    <message>
        <source>外轮廓向内偏置距离</source>
        <translation>Inward offset of the outer contours</translation>
    </message>
    <message>
        <source>内轮廓外扩</source>
        <translation>Grow inner contours</translation>
    </message>
    <message>
        <source>内轮廓向外偏置距离</source>
        <translation>Outward offset of the inner contours</translation>
    </message>
    <message>
        <source>均匀补偿</source>
        <translation>Uniform offset</translation>
    </message>
    <message>
        <source>尖角限量</source>
        <translation>Sharp corner limit</translation>
    </message>
    <message>
        <source>偏置补偿</source>
        <translation>Offset compensation</translation>
    </message>
    <message>
        <source>裁剪距离</source>
        <translation>Clip distance</translation>
    </message>
    <message>
        <source>X/Y/Z 缩放</source>
        <translation>X/Y/Z scale</translation>
    </message>
    <message>
        <source>微孔阈值</source>
        <translation>Micro-hole threshold</translation>
    </message>
    <message>
        <source>面积低于此阈值的孔将会被忽略</source>
        <translation>Holes with an area below this threshold are ignored</translation>
    </message>
    <message>
        <source>分块尺寸</source>
        <translation>Block size</translation>
    </message>
    <message>
        <source>缝合误差</source>
        <translation>Stitching tolerance</translation>
    </message>
    <message>
        <source>距离小于此阈值的点将会被合并</source>
        <translation>Points closer than this threshold are merged</translation>
    </message>
    <message>
        <source>缝合迭代次数</source>
        <translation>Stitching passes</translation>
    </message>
    <message>
        <source>首尾顶点距离小于此阈值的开放多边形将会被封闭</source>
        <translation>Open polygons whose ends are closer than this threshold are closed</translation>
    </message>
    <message>
        <source>切除层数</source>
        <translation>Layers cut off</translation>
    </message>
    <message>
        <source>参考层数</source>
        <translation>Reference layers</translation>
    </message>
    <message>
        <source>基板倒角</source>
        <translation>Base chamfer</translation>
    </message>
    <message>
        <source>微填充长度</source>
        <translation>Micro-hatch length</translation>
    </message>
    <message>
        <source>轮廓简化</source>
        <translation>Simplify contours</translation>
    </message>
    <message>
        <source>顶点精度</source>
        <translation>Vertex precision</translation>
    </message>
    <message>
        <source>薄壁特征提取</source>
        <translation>Detect thin walls</translation>
    </message>
    <message>
        <source>最大壁厚补偿</source>
        <translation>Maximum wall offset</translation>
    </message>
    <message>
        <source>确保薄壁特征会消失的偏置量</source>
        <translation>Offset at which thin walls surely vanish</translation>
    </message>
    <message>
        <source>最小壁厚补偿</source>
        <translation>Minimum wall offset</translation>
    </message>
    <message>
        <source>确保薄壁特征不会消失的偏置量</source>
        <translation>Offset at which thin walls surely remain</translation>
    </message>
    <message>
        <source>支撑轮廓简化</source>
        <translation>Simplify support contours</translation>
    </message>
    <message>
        <source>减点运算阈值</source>
        <translation>Point reduction threshold</translation>
    </message>
    <message>
        <source>线段重叠阈值</source>
        <translation>Segment overlap threshold</translation>
    </message>
    <message>
        <source>二维零件后处理</source>
        <translation>2D part post-processing</translation>
    </message>
    <message>
        <source>片体支撑优化</source>
        <translation>Sheet support optimisation</translation>
    </message>
    <message>
        <source>轻量化栅格填充</source>
        <translation>Lightweight lattice fill</translation>
    </message>
    <message>
        <source>实体壁厚</source>
        <translation>Solid wall thickness</translation>
    </message>
    <message>
        <source>栅格类型</source>
        <translation>Lattice type</translation>
    </message>
    <message>
        <source>旋转角度</source>
        <translation>Rotation angle</translation>
    </message>
    <message>
        <source>栅格间距</source>
        <translation>Lattice spacing</translation>
    </message>
    <message>
        <source>栅格厚度</source>
        <translation>Lattice thickness</translation>
    </message>
    <message>
        <source>上表面</source>
        <translation>Up-skin</translation>
    </message>
    <message>
        <source>下表面</source>
        <translation>Down-skin</translation>
    </message>
    <message>
        <source>漏粉弧槽</source>
        <translation>Powder drain groove</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>点阵</source>
        <translation>Dots</translation>
    </message>
    <message>
        <source>栅格</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>网状</source>
        <translation>Mesh</translation>
    </message>
    <message>
        <source>安全偏置</source>
        <translation>Safe offset</translation>
    </message>
    <message>
        <source>原样保留</source>
        <translation>Keep as is</translation>
    </message>
    <message>
        <source>拟合线段</source>
        <translation>Fit segments</translation>
    </message>
    <message>
        <source>检测到%1可能设置异常，请务必确认</source>
        <translation>%1may be set wrongly; please check it</translation>
    </message>
    <message>
        <source>薄壁特征补偿参数设置不合理，已自动禁用此功能！</source>
        <translation>The thin-wall offsets are not reasonable; thin-wall detection has been switched off!</translation>
    </message>
</context>
<context>
    <name>SettingDockUI</name>
    <message>
        <source>网格标尺</source>
        <translation>Grid ruler</translation>
    </message>
    <message>
        <source>平台</source>
        <translation>Platform</translation>
    </message>
    <message>
        <source>为确保软件兼容性，请使用纯英文路径</source>
        <translation>For compatibility, please use a path of plain English letters</translation>
    </message>
    <message>
        <source>教育/科研</source>
        <translation>Education/research</translation>
    </message>
    <message>
        <source>齿科</source>
        <translation>Dental</translation>
    </message>
    <message>
        <source>工业</source>
        <translation>Industrial</translation>
    </message>
    <message>
        <source>鞋模</source>
        <translation>Shoe moulds</translation>
    </message>
    <message>
        <source>激活</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>螺钉</source>
        <translation>Screws</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>Numbers</translation>
    </message>
    <message>
        <source>选取</source>
        <translation>Picked</translation>
    </message>
    <message>
        <source>背面</source>
        <translation>Back faces</translation>
    </message>
    <message>
        <source>边线</source>
        <translation>Edges</translation>
    </message>
    <message>
        <source>选取面</source>
        <translation>Picked faces</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>包围盒</source>
        <translation>Bounding box</translation>
    </message>
    <message>
        <source>副本</source>
        <translation>Copies</translation>
    </message>
    <message>
        <source>顶点</source>
        <translation>Vertices</translation>
    </message>
    <message>
        <source>目标面</source>
        <translation>Target faces</translation>
    </message>
    <message>
        <source>多实例程序</source>
        <translation>Several instances</translation>
    </message>
    <message>
        <source>齿科简易专用版</source>
        <translation>Simple dental edition</translation>
    </message>
    <message>
        <source>软件语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>显示字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>更改颜色</source>
        <translation>Colours</translation>
    </message>
    <message>
        <source>图形渲染</source>
        <translation>Rendering</translation>
    </message>
    <message>
        <source>悬浮框宽度</source>
        <translation>Panel width</translation>
    </message>
    <message>
        <source>边线角度</source>
        <translation>Edge angle</translation>
    </message>
    <message>
        <source>拓扑误差</source>
        <translation>Topology tolerance</translation>
    </message>
    <message>
        <source>拾取</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>pixels</translation>
    </message>
    <message>
        <source>简易工艺参数</source>
        <translation>Simple plans</translation>
    </message>
    <message>
        <source>数据检查</source>
        <translation>Data check</translation>
    </message>
    <message>
        <source>操作习惯</source>
        <translation>Mouse buttons</translation>
    </message>
    <message>
        <source>预览尺寸</source>
        <translation>Preview size</translation>
    </message>
    <message>
        <source>二维间隔层数</source>
        <translation>2D layer interval</translation>
    </message>
    <message>
        <source>应用场景</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>默认路径</source>
        <translation>Default folder</translation>
    </message>
    <message>
        <source>写保护</source>
        <translation>Write protection</translation>
    </message>
    <message>
        <source>取消隐藏零件切片</source>
        <translation>Do not slice hidden parts</translation>
    </message>
    <message>
        <source>允许零件悬空</source>
        <translation>Allow floating parts</translation>
    </message>
    <message>
        <source>裁剪引擎</source>
        <translation>Clipping engine</translation>
    </message>
    <message>
        <source>参数文件</source>
        <translation>Parameter files</translation>
    </message>
    <message>
        <source>切片缓存</source>
        <translation>Slice cache</translation>
    </message>
    <message>
        <source>压缩工具</source>
        <translation>Archiver</translation>
    </message>
    <message>
        <source>自动清理</source>
        <translation>Auto clean</translation>
    </message>
    <message>
        <source>天</source>
        <translation>days</translation>
    </message>
    <message>
        <source>多核加速</source>
        <translation>CPU cores</translation>
    </message>
    <message>
        <source>跳转速度</source>
        <translation>Jump speed</translation>
    </message>
    <message>
        <source>三维模型</source>
        <translation>3D models</translation>
    </message>
    <message>
        <source>二维切片</source>
        <translation>2D slices</translation>
    </message>
    <message>
        <source>布局工程</source>
        <translation>Layouts and projects</translation>
    </message>
    <message>
        <source>参数共享</source>
        <translation>Shared parameters</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>交互</source>
        <translation>Interaction</translation>
    </message>
    <message>
        <source>切片</source>
        <translation>Slicing</translation>
    </message>
    <message>
        <source>关联</source>
        <translation>File types</translation>
    </message>
    <message>
        <source>可变层厚</source>
        <translation>Variable layer thickness</translation>
    </message>
    <message>
        <source>速度最快</source>
        <translation>Fastest</translation>
    </message>
    <message>
        <source>质量较高</source>
        <translation>Higher quality</translation>
    </message>
    <message>
        <source>体验最佳</source>
        <translation>Best experience</translation>
    </message>
    <message>
        <source>中键</source>
        <translation>Middle button</translation>
    </message>
    <message>
        <source>右键</source>
        <translation>Right button</translation>
    </message>
    <message>
        <source>恢复自动备份的参数配置</source>
        <translation>Restore the automatically backed-up parameter settings</translation>
    </message>
    <message>
        <source>确定要恢复默认设置吗？</source>
        <translation>Restore the default settings?</translation>
    </message>
    <message>
        <source>软件配置保存失败: %1</source>
        <translation>The settings could not be saved:%1</translation>
    </message>
    <message>
        <source>软件配置已经生效, 部分功能需要重启软件才能生效</source>
        <translation>The settings are in effect; some take effect only after the program restarts</translation>
    </message>
    <message>
        <source>文件类型只为当前用户关联，其他用户的关联保持不变，确定要关联吗？</source>
        <translation>The file types are associated for the current user only; other users keep theirs. Associate them?</translation>
    </message>
    <message>
        <source>所选文件类型已经关联</source>
        <translation>The chosen file types have been associated</translation>
    </message>
    <message>
        <source>以下文件类型关联失败: %1</source>
        <translation>These file types could not be associated: %1</translation>
    </message>
    <message>
        <source>%1不支持%2</source>
        <translation>%1does not support%2</translation>
    </message>
    <message>
        <source>所选文件夹中的参数库正在使用，请选择其他文件夹</source>
        <translation>The parameter library in that folder is in use; please choose another folder</translation>
    </message>
    <message>
        <source>目标文件夹下已经存在同名参数库文件，是否覆盖？</source>
        <translation>A parameter library of that name is already in the folder. Overwrite it?</translation>
    </message>
    <message>
        <source>确定要%1吗？</source>
        <translation>%1?</translation>
    </message>
    <message>
        <source>参数配置已经恢复</source>
        <translation>The parameter settings have been restored</translation>
    </message>
    <message>
        <source>%1%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Shoes3dFuncUI</name>
    <message>
        <source>底面</source>
        <translation>Bottom face</translation>
    </message>
    <message>
        <source>鞋面最小高度</source>
        <translation>Minimum upper height</translation>
    </message>
    <message>
        <source>调整角度</source>
        <translation>Adjust the angle</translation>
    </message>
    <message>
        <source>请先将模型位置归零，否则会导致计算偏差</source>
        <translation>Please move the model to the origin first, or the computation will be off</translation>
    </message>
    <message>
        <source>为了准确起见，强烈推荐手动设置%1，否则软件将自动计算</source>
        <translation>For accuracy, setting%1by hand is strongly recommended; otherwise the program computes it</translation>
    </message>
</context>
<context>
    <name>ShoesParamViewUI</name>
    <message>
        <source>抽壳壁厚</source>
        <translation>Shell thickness</translation>
    </message>
    <message>
        <source>顶部偏移</source>
        <translation>Top offset</translation>
    </message>
    <message>
        <source>锥度倾角</source>
        <translation>Taper angle</translation>
    </message>
    <message>
        <source>求交误差</source>
        <translation>Intersection tolerance</translation>
    </message>
    <message>
        <source>镂空间隙</source>
        <translation>Hollow gap</translation>
    </message>
    <message>
        <source>镂空尺寸</source>
        <translation>Hollow size</translation>
    </message>
    <message>
        <source>漏料宽度</source>
        <translation>Drain width</translation>
    </message>
    <message>
        <source>漏料高度</source>
        <translation>Drain height</translation>
    </message>
    <message>
        <source>内孔宽度</source>
        <translation>Hole width</translation>
    </message>
    <message>
        <source>内孔间距</source>
        <translation>Hole spacing</translation>
    </message>
    <message>
        <source>面积误差</source>
        <translation>Area tolerance</translation>
    </message>
    <message>
        <source>内孔全贯通</source>
        <translation>Holes right through</translation>
    </message>
    <message>
        <source>镂空形状</source>
        <translation>Hollow shape</translation>
    </message>
    <message>
        <source>交替漏料</source>
        <translation>Alternate drains</translation>
    </message>
    <message>
        <source>正方形</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>六边形</source>
        <translation>Hexagon</translation>
    </message>
    <message>
        <source>粉孔尺寸不满足自支撑条件</source>
        <translation>The powder holes are too large to support themselves</translation>
    </message>
</context>
<context>
    <name>SingletonAppUI</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>程序已经在运行了，是否强制终止原程序进程后重新启动？</source>
        <translation>The program is already running. End the running program and start again?</translation>
    </message>
    <message>
        <source>程序已经在运行了，请勿重新开启！如果是重启状态，请稍等软件完全退出后再重试</source>
        <translation>The program is already running; do not start it again! If it is restarting, wait until it has exited and try again</translation>
    </message>
    <message>
        <source>程序已经在运行了，是否仍然启动新程序进程？</source>
        <translation>The program is already running. Start another one anyway?</translation>
    </message>
</context>
<context>
    <name>SkinSliceItemUI</name>
    <message>
        <source>识别</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>参考层数</source>
        <translation>Reference layers</translation>
    </message>
    <message>
        <source>轮廓拼接</source>
        <translation>Contour overlap</translation>
    </message>
    <message>
        <source>重叠宽度</source>
        <translation>Overlap width</translation>
    </message>
    <message>
        <source>轮廓提取</source>
        <translation>Extract contours</translation>
    </message>
    <message>
        <source>最短长度</source>
        <translation>Shortest length</translation>
    </message>
    <message>
        <source>过滤宽度</source>
        <translation>Filter width</translation>
    </message>
    <message>
        <source>偏移距离</source>
        <translation>Offset distance</translation>
    </message>
    <message>
        <source>填充提取</source>
        <translation>Extract hatching</translation>
    </message>
    <message>
        <source>面积阈值</source>
        <translation>Area threshold</translation>
    </message>
    <message>
        <source>填充方向</source>
        <translation>Hatch direction</translation>
    </message>
    <message>
        <source>随机</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>零件起始</source>
        <translation>From part start</translation>
    </message>
    <message>
        <source>零件终止</source>
        <translation>From part end</translation>
    </message>
    <message>
        <source>识别%1</source>
        <translation>Detect %1</translation>
    </message>
    <message>
        <source>请注意：%1未开启</source>
        <translation>Note:%1is off</translation>
    </message>
</context>
<context>
    <name>Slice2dCtrlUI</name>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>鞋面起始层</source>
        <translation>Upper start layer</translation>
    </message>
    <message>
        <source>鞋面终止层</source>
        <translation>Upper end layer</translation>
    </message>
    <message>
        <source>切片轮廓</source>
        <translation>Slice contours</translation>
    </message>
    <message>
        <source>层号</source>
        <translation>Layer</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>规划路径</source>
        <translation>Scan paths</translation>
    </message>
    <message>
        <source>区分</source>
        <translation>Show by</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>更新绘图</source>
        <translation>Redraw</translation>
    </message>
    <message>
        <source>切片</source>
        <translation>Slice</translation>
    </message>
    <message>
        <source>规划</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>时间间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>零件布局未接触基板！</source>
        <translation>The part layout does not touch the base plate!</translation>
    </message>
    <message>
        <source>检测到以下零件支撑高度异常：</source>
        <translation>These parts have supports of a wrong height:</translation>
    </message>
    <message>
        <source>零件布局超出打印平台边界，是否仍要继续？</source>
        <translation>The part layout goes beyond the build platform. Continue anyway?</translation>
    </message>
    <message>
        <source>零件布局超出打印平台边界，请调整零件位置后重试</source>
        <translation>The part layout goes beyond the build platform; please move the parts and try again</translation>
    </message>
    <message>
        <source>检测到存在非支撑属性的子零件，是否仍要继续？</source>
        <translation>Some child parts are not supports. Continue anyway?</translation>
    </message>
    <message>
        <source>检测到极限越界零件，可能导致打印失败，是否仍要继续？</source>
        <translation>Some parts are beyond the limits, which may spoil the print. Continue anyway?</translation>
    </message>
    <message>
        <source>检测到片体类型的零件，可能是支撑未正确设置，是否仍要继续？</source>
        <translation>Some parts are sheets; their supports may be set wrongly. Continue anyway?</translation>
    </message>
    <message>
        <source>检测到部分零件已经指定了打印平台，是否仍要继续？</source>
        <translation>Some parts have platforms assigned. Continue anyway?</translation>
    </message>
    <message>
        <source>请先设置缓存文件夹！</source>
        <translation>Please set the cache folder first!</translation>
    </message>
    <message>
        <source>无法恢复缓存，是否加载历史缓存？</source>
        <translation>The cache cannot be restored. Load an earlier cache?</translation>
    </message>
    <message>
        <source>还未检查切片数据，请在%1模式下拖动滑条 3s 以上完成预览检查</source>
        <translation>The slice data has not been checked yet. In%1mode, drag the slider for more than 3 s to check the preview</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>振镜</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>还未添加%1参数，继续操作将使用默认参数，确定要导出数据吗？</source>
        <translation>No%1parameter set has been added, so the defaults will be used. Export the data?</translation>
    </message>
    <message>
        <source>导出扫描数据</source>
        <translation>Export scan data</translation>
    </message>
    <message>
        <source>导出扫描数据%1</source>
        <translation>Export scan data%1</translation>
    </message>
    <message>
        <source>当前工程文件可能不是可变层厚模式下生成的，切片参数可能会紊乱</source>
        <translation>This project may not have been made with variable layer thickness; the slice settings may be mixed up</translation>
    </message>
    <message>
        <source>请先设置自动保存文件夹！</source>
        <translation>Please set the auto-save folder first!</translation>
    </message>
</context>
<context>
    <name>SplashUI</name>
    <message>
        <source>Brenvik 增材制造软件</source>
        <translation>Brenvik additive manufacturing software</translation>
    </message>
    <message>
        <source>正在加载程序设置</source>
        <translation>Loading the program settings</translation>
    </message>
</context>
<context>
    <name>Split3dFuncUI</name>
    <message>
        <source>拓扑</source>
        <translation>Topology</translation>
    </message>
    <message>
        <source>最少三角形数量</source>
        <translation>Minimum triangles</translation>
    </message>
    <message>
        <source>目标零件</source>
        <translation>Target part</translation>
    </message>
    <message>
        <source>选取的面</source>
        <translation>Picked faces</translation>
    </message>
</context>
<context>
    <name>StickParamForm</name>
    <message>
        <source>支撑形状</source>
        <translation>Support shape</translation>
    </message>
    <message>
        <source>圆等分数</source>
        <translation>Circle segments</translation>
    </message>
    <message>
        <source>主体尺寸</source>
        <translation>Body size</translation>
    </message>
    <message>
        <source>锥部系数</source>
        <translation>Cone factor</translation>
    </message>
    <message>
        <source>锥部高度</source>
        <translation>Cone height</translation>
    </message>
    <message>
        <source>渗透深度</source>
        <translation>Penetration depth</translation>
    </message>
    <message>
        <source>临界角度</source>
        <translation>Critical angle</translation>
    </message>
    <message>
        <source>支点间距</source>
        <translation>Pivot spacing</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>Minimum area</translation>
    </message>
    <message>
        <source>最小间距</source>
        <translation>Minimum spacing</translation>
    </message>
    <message>
        <source>忽略干涉</source>
        <translation>Ignore interference</translation>
    </message>
    <message>
        <source>偏移强化</source>
        <translation>Offset reinforcement</translation>
    </message>
    <message>
        <source>轮廓偏置</source>
        <translation>Contour offset</translation>
    </message>
    <message>
        <source>边线互连</source>
        <translation>Connect edges</translation>
    </message>
    <message>
        <source>实心支撑</source>
        <translation>Solid supports</translation>
    </message>
</context>
<context>
    <name>StickParamViewUI</name>
    <message>
        <source>线条</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>临界角度</source>
        <translation>Critical angle</translation>
    </message>
    <message>
        <source>圆柱</source>
        <translation>Cylinder</translation>
    </message>
    <message>
        <source>方块</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>检测到支撑连接倾斜角度太大，建议修改%1和%2</source>
        <translation>The support connection is tilted too steeply; consider changing%1and%2</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>%1不能小于%2</source>
        <translation>%1cannot be smaller than%2</translation>
    </message>
    <message>
        <source>十字</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>%1, 已自动设置为推荐值</source>
        <translation>%1; it has been set to the recommended value</translation>
    </message>
</context>
<context>
    <name>Stretch3dFuncUI</name>
    <message>
        <source>平面拉伸</source>
        <translation>Stretch a plane</translation>
    </message>
    <message>
        <source>顶点拉伸</source>
        <translation>Stretch vertices</translation>
    </message>
    <message>
        <source>片体拉伸</source>
        <translation>Stretch a sheet</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>拉伸不能保证网格数据的拓扑合理性</source>
        <translation>Stretching cannot keep the mesh topology sound</translation>
    </message>
</context>
<context>
    <name>StudyFuncUI</name>
    <message>
        <source>激光功率</source>
        <translation>Laser power</translation>
    </message>
    <message>
        <source>扫描速度</source>
        <translation>Scan speed</translation>
    </message>
    <message>
        <source>填充间距</source>
        <translation>Hatch spacing</translation>
    </message>
    <message>
        <source>请确保选取的阵列零件已经设置基准参数</source>
        <translation>Please make sure the picked array part has its base parameters set</translation>
    </message>
</context>
<context>
    <name>Support3D</name>
    <message>
        <source>无法保存缓存零件数据</source>
        <translation>The cached part data cannot be saved</translation>
    </message>
</context>
<context>
    <name>Support3dToolUI</name>
    <message>
        <source>有 %1 mm² 的悬垂区域没有支撑。</source>
        <translation>%1 mm² of overhang has no support.</translation>
    </message>
    <message>
        <source>悬挂支撑已关闭：零件上方有 %1 mm² 的悬垂区域没有支撑。</source>
        <translation>Hanging supports are off: %1 mm² of overhang above the part has no support.</translation>
    </message>
    <message>
        <source>它下方是零件，而悬挂支撑已关闭</source>
        <translation>the part lies under it and hanging supports are off</translation>
    </message>
    <message>
        <source>它离下方的零件只有 %1 mm，立在零件上的支撑至少要 %2 mm 高</source>
        <translation>it lies only %1 mm above the part under it, and a support standing on the part needs at least %2 mm</translation>
    </message>
    <message>
        <source>最大的一处在 %1 mm，%2 mm²。</source>
        <translation> The largest is at %1 mm, %2 mm².</translation>
    </message>
    <message>
        <source>最大的一处在 %1 mm，%2 mm²：%3。</source>
        <translation> The largest is at %1 mm, %2 mm²: %3.</translation>
    </message>
    <message>
        <source>立柱</source>
        <translation>Stick</translation>
    </message>
    <message>
        <source>桁架</source>
        <translation>Truss</translation>
    </message>
    <message>
        <source>树形</source>
        <translation>Tree</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Net</translation>
    </message>
    <message>
        <source>外部</source>
        <translation>External</translation>
    </message>
    <message>
        <source>栅格支撑</source>
        <translation>Grid supports</translation>
    </message>
    <message>
        <source>边缘支撑</source>
        <translation>Edge supports</translation>
    </message>
    <message>
        <source>最低点检测</source>
        <translation>Find lowest points</translation>
    </message>
    <message>
        <source>支撑没有厚度</source>
        <translation>Supports without thickness</translation>
    </message>
    <message>
        <source>共享支撑</source>
        <translation>Shared supports</translation>
    </message>
    <message>
        <source>边缘简化</source>
        <translation>Simplify edges</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert selection</translation>
    </message>
    <message>
        <source>悬挂支撑</source>
        <translation>Hanging supports</translation>
    </message>
    <message>
        <source>显示预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>栅格支点</source>
        <translation>Grid pivots</translation>
    </message>
    <message>
        <source>边缘支点</source>
        <translation>Edge pivots</translation>
    </message>
    <message>
        <source>Z 向透视</source>
        <translation>Z X-ray</translation>
    </message>
    <message>
        <source>分析</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>生成</source>
        <translation>Generate</translation>
    </message>
    <message>
        <source>单点</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>直线</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>轨迹线</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>折线</source>
        <translation>Polyline</translation>
    </message>
    <message>
        <source>单个</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>局部</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>区域</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>框选</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>%1支撑设计</source>
        <translation>%1 support design</translation>
    </message>
    <message>
        <source>桁架框架</source>
        <translation>Truss frame</translation>
    </message>
    <message>
        <source>树干框架</source>
        <translation>Trunk frame</translation>
    </message>
    <message>
        <source>确定要清空所有支撑设计吗？</source>
        <translation>Clear the whole support design?</translation>
    </message>
    <message>
        <source>是否打开参数编辑界面？</source>
        <translation>Open the parameter editor?</translation>
    </message>
    <message>
        <source>%1%2</source>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>ThickItemCtrlUI</name>
    <message>
        <source>层厚</source>
        <translation>Layer thickness</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
</context>
<context>
    <name>TimingParamViewUI</name>
    <message>
        <source>每层额外延时</source>
        <translation>Extra delay per layer</translation>
    </message>
    <message>
        <source>误差校正系数</source>
        <translation>Correction factor</translation>
    </message>
    <message>
        <source>第一阶段铺粉</source>
        <translation>First recoating stage</translation>
    </message>
    <message>
        <source>平均扫描系数</source>
        <translation>Mean scan factor</translation>
    </message>
    <message>
        <source>第二阶段铺粉</source>
        <translation>Second recoating stage</translation>
    </message>
    <message>
        <source>平均跳转速度</source>
        <translation>Mean jump speed</translation>
    </message>
    <message>
        <source>单次跳转延时</source>
        <translation>Delay per jump</translation>
    </message>
    <message>
        <source>铺粉方式</source>
        <translation>Recoating mode</translation>
    </message>
    <message>
        <source>预估打印总时间为【天-时:分:秒】：%1</source>
        <translation>Estimated total print time (d-h:m:s):%1</translation>
    </message>
</context>
<context>
    <name>Transform3dToolUI</name>
    <message>
        <source>三维%1变换</source>
        <translation>%1 in 3D</translation>
    </message>
    <message>
        <source>旋转轴向量无效</source>
        <translation>The rotation axis is invalid</translation>
    </message>
</context>
<context>
    <name>TreedParamViewUI</name>
    <message>
        <source>基本设置</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>切片层厚</source>
        <translation>Layer thickness</translation>
    </message>
    <message>
        <source>支撑最小长度</source>
        <translation>Minimum support length</translation>
    </message>
    <message>
        <source>零件支点</source>
        <translation>Part pivots</translation>
    </message>
    <message>
        <source>树桩连接</source>
        <translation>Stump connection</translation>
    </message>
    <message>
        <source>最大尺寸系数</source>
        <translation>Maximum size factor</translation>
    </message>
    <message>
        <source>树桩支点</source>
        <translation>Stump pivots</translation>
    </message>
    <message>
        <source>接触基板</source>
        <translation>Touch the base plate</translation>
    </message>
    <message>
        <source>节点高度</source>
        <translation>Node height</translation>
    </message>
    <message>
        <source>树枝框架</source>
        <translation>Branch frame</translation>
    </message>
    <message>
        <source>节点间距</source>
        <translation>Node spacing</translation>
    </message>
    <message>
        <source>初始长度</source>
        <translation>Initial length</translation>
    </message>
    <message>
        <source>零件避让</source>
        <translation>Part clearance</translation>
    </message>
    <message>
        <source>最大长度</source>
        <translation>Maximum length</translation>
    </message>
    <message>
        <source>外围延申</source>
        <translation>Outer extension</translation>
    </message>
    <message>
        <source>尺寸递增系数</source>
        <translation>Size growth factor</translation>
    </message>
    <message>
        <source>相邻搜索系数</source>
        <translation>Neighbour search factor</translation>
    </message>
</context>
<context>
    <name>TrussParamViewUI</name>
    <message>
        <source>基本设置</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>切片层厚</source>
        <translation>Layer thickness</translation>
    </message>
    <message>
        <source>支撑最小长度</source>
        <translation>Minimum support length</translation>
    </message>
    <message>
        <source>旋转角度</source>
        <translation>Rotation angle</translation>
    </message>
    <message>
        <source>零件支点</source>
        <translation>Part pivots</translation>
    </message>
    <message>
        <source>桁架连接</source>
        <translation>Truss connection</translation>
    </message>
    <message>
        <source>最少分支</source>
        <translation>Minimum branches</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Search range</translation>
    </message>
    <message>
        <source>支点限制</source>
        <translation>Pivot limit</translation>
    </message>
    <message>
        <source>支撑厚度</source>
        <translation>Support thickness</translation>
    </message>
    <message>
        <source>竖直连接</source>
        <translation>Vertical connection</translation>
    </message>
    <message>
        <source>相邻强化</source>
        <translation>Reinforce neighbours</translation>
    </message>
    <message>
        <source>分散支点</source>
        <translation>Spread pivots</translation>
    </message>
    <message>
        <source>桁架框架</source>
        <translation>Truss frame</translation>
    </message>
    <message>
        <source>肋片角度</source>
        <translation>Rib angle</translation>
    </message>
    <message>
        <source>肋片宽度</source>
        <translation>Rib width</translation>
    </message>
    <message>
        <source>节点间距</source>
        <translation>Node spacing</translation>
    </message>
    <message>
        <source>肋片厚度</source>
        <translation>Rib thickness</translation>
    </message>
    <message>
        <source>零件避让</source>
        <translation>Part clearance</translation>
    </message>
    <message>
        <source>外围延申</source>
        <translation>Outer extension</translation>
    </message>
    <message>
        <source>节点简化</source>
        <translation>Simplify nodes</translation>
    </message>
    <message>
        <source>强化深度</source>
        <translation>Reinforcement depth</translation>
    </message>
    <message>
        <source>零件内孔</source>
        <translation>Inner holes of parts</translation>
    </message>
    <message>
        <source>连接强化</source>
        <translation>Reinforce connections</translation>
    </message>
</context>
<context>
    <name>bvk::BuffersManager</name>
    <message>
        <source>正在加载缓存信息</source>
        <translation>Loading the cache information</translation>
    </message>
</context>
<context>
    <name>bvk::ClipPart3D</name>
    <message>
        <source>零件不是封闭的实体（有开口或自相交），无法裁剪并修补截面</source>
        <translation>The part is not a closed solid (it has openings or self-intersections), so it cannot be clipped and capped</translation>
    </message>
    <message>
        <source>修补截面后的两半不是封闭、无自相交的实体，零件保持不变</source>
        <translation>The capped halves are no closed solids free of self-intersections; the part stays as it was</translation>
    </message>
    <message>
        <source>裁剪平面没有切到零件，没有生成新零件</source>
        <translation>The clipping plane misses the part; no new part was made</translation>
    </message>
</context>
<context>
    <name>bvk::ExfoliatePart3D</name>
    <message>
        <source>剥离失败：工具零件的包络体或布尔运算没有结果，未生成新零件</source>
        <translation>Peeling failed: the envelope of the tool part or the Boolean operation gave nothing; no new part was made</translation>
    </message>
    <message>
        <source>零件不是封闭的实体（有开口或自相交），无法剥离</source>
        <translation>The part is not a closed solid (it has openings or self-intersections), so it cannot be peeled</translation>
    </message>
    <message>
        <source>零件或工具零件没有三维网格，无法剥离</source>
        <translation>The part or the tool part has no 3D mesh; nothing can be peeled</translation>
    </message>
</context>
<context>
    <name>bvk::FortifyPart3D</name>
    <message>
        <source>拉杆合并失败，零件保持不变：%1</source>
        <translation>The tie rods could not be merged; the part is unchanged: %1</translation>
    </message>
</context>
<context>
    <name>bvk::Function3D</name>
    <message>
        <source>支撑</source>
        <translation>Supports</translation>
    </message>
    <message>
        <source>处理支撑</source>
        <translation>Supports</translation>
    </message>
    <message>
        <source>排样</source>
        <translation>Nest</translation>
    </message>
    <message>
        <source>自动排样</source>
        <translation>Automatic nesting</translation>
    </message>
    <message>
        <source>对齐</source>
        <translation>Align</translation>
    </message>
    <message>
        <source>对齐摆放</source>
        <translation>Align parts</translation>
    </message>
    <message>
        <source>阵列</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>阵列复制</source>
        <translation>Array copy</translation>
    </message>
    <message>
        <source>布尔</source>
        <translation>Boolean</translation>
    </message>
    <message>
        <source>布尔运算</source>
        <translation>Boolean operation</translation>
    </message>
    <message>
        <source>裁剪</source>
        <translation>Clip</translation>
    </message>
    <message>
        <source>平面裁剪</source>
        <translation>Plane clip</translation>
    </message>
    <message>
        <source>打孔</source>
        <translation>Drill</translation>
    </message>
    <message>
        <source>表面打孔</source>
        <translation>Drill holes</translation>
    </message>
    <message>
        <source>抽取</source>
        <translation>Extract</translation>
    </message>
    <message>
        <source>抽取曲面</source>
        <translation>Extract surface</translation>
    </message>
    <message>
        <source>拉杆</source>
        <translation>Tie rods</translation>
    </message>
    <message>
        <source>添加拉杆</source>
        <translation>Add tie rods</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>打印标签</source>
        <translation>Print labels</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>几何测量</source>
        <translation>Measure geometry</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>编辑网格</source>
        <translation>Edit mesh</translation>
    </message>
    <message>
        <source>修复</source>
        <translation>Repair</translation>
    </message>
    <message>
        <source>拓扑修复</source>
        <translation>Repair topology</translation>
    </message>
    <message>
        <source>拉伸</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>快速拉伸</source>
        <translation>Quick stretch</translation>
    </message>
    <message>
        <source>支架</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>支架处理</source>
        <translation>Dental frames</translation>
    </message>
    <message>
        <source>分裂</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>拓扑分裂</source>
        <translation>Split topology</translation>
    </message>
    <message>
        <source>剥离</source>
        <translation>Peel</translation>
    </message>
    <message>
        <source>特征剥离</source>
        <translation>Peel features</translation>
    </message>
    <message>
        <source>抽壳</source>
        <translation>Shell</translation>
    </message>
    <message>
        <source>等距抽壳</source>
        <translation>Shell</translation>
    </message>
    <message>
        <source>过滤</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>过滤尖角</source>
        <translation>Filter sharp triangles</translation>
    </message>
    <message>
        <source>合并</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>拓扑合并</source>
        <translation>Merge topology</translation>
    </message>
    <message>
        <source>编辑后的网格不再封闭：%1</source>
        <translation>The edited mesh is no longer closed: %1</translation>
    </message>
    <message>
        <source>没有零件被改变</source>
        <translation>No part was changed</translation>
    </message>
</context>
<context>
    <name>bvk::LabelPart3D</name>
    <message>
        <source>标签未能加到零件上，零件保持不变</source>
        <translation>The label could not be added; the part is unchanged</translation>
    </message>
    <message>
        <source>标签未能加到零件上，零件保持不变：%1</source>
        <translation>The label could not be added; the part is unchanged: %1</translation>
    </message>
</context>
<context>
    <name>bvk::Layout3D</name>
    <message>
        <source>%1的结果有相当一部分是薄于 0.001 mm 的碎片（两个零件的面几乎重合），存为实体会丢掉这部分体积，零件保持不变</source>
        <translation>%1: a real share of the result lies in slivers thinner than 0.001 mm (faces of the two parts nearly coincide), which a solid cannot keep without losing that volume; the parts stay as they were</translation>
    </message>
    <message>
        <source>%1的结果存为单精度后不再是封闭、无自相交的实体，零件保持不变</source>
        <translation>%1: stored in single precision, the result would no longer be a closed solid free of self-intersections; the parts stay as they were</translation>
    </message>
    <message>
        <source>正在打开零件文件</source>
        <translation>Opening part files</translation>
    </message>
    <message>
        <source>正在保存零件文件</source>
        <translation>Saving part files</translation>
    </message>
    <message>
        <source>正在执行零件错误修复</source>
        <translation>Repairing the parts</translation>
    </message>
    <message>
        <source>正在对三维零件进行%1</source>
        <translation>Running %1 on the 3D parts</translation>
    </message>
    <message>
        <source>正在执行零件三维重建</source>
        <translation>Rebuilding the parts in 3D</translation>
    </message>
    <message>
        <source>正在执行零件抽壳</source>
        <translation>Shelling the parts</translation>
    </message>
    <message>
        <source>正在旋转调整零件</source>
        <translation>Adjusting the part rotation</translation>
    </message>
    <message>
        <source>正在执行%1</source>
        <translation>Running %1</translation>
    </message>
    <message>
        <source>检测到零件 [%1] 和 [%2] 发生碰撞。注意：可能还有其他零件发生碰撞</source>
        <translation>Parts [%1] and [%2] collide. Note: other parts may collide as well</translation>
    </message>
    <message>
        <source>正在执行零件碰撞检测</source>
        <translation>Checking the parts for collisions</translation>
    </message>
    <message>
        <source>零件%1</source>
        <translation>part %1</translation>
    </message>
    <message>
        <source>%1失败：%2不是封闭的实体（有开口或自相交），零件保持不变</source>
        <translation>%1 failed: %2 is not a closed solid (it has openings or crosses itself); the parts stay as they were</translation>
    </message>
    <message>
        <source>%1的结果为空，零件保持不变</source>
        <translation>%1 gave an empty result; the parts stay as they were</translation>
    </message>
    <message>
        <source>%1失败：两个实体只在点或边上相接，结果不是流形实体，零件保持不变</source>
        <translation>%1 failed: the two bodies meet only at points or along edges, so the result is no manifold solid; the parts stay as they were</translation>
    </message>
    <message>
        <source>%1失败，零件保持不变</source>
        <translation>%1 failed; the parts stay as they were</translation>
    </message>
    <message>
        <source>工具体</source>
        <translation>the tool body</translation>
    </message>
    <message>
        <source>%1失败：两个零件都须是三维网格零件，零件保持不变</source>
        <translation>%1 failed: both parts must be 3D mesh parts; the parts stay as they were</translation>
    </message>
    <message>
        <source>三维重建没有结果，零件保持不变</source>
        <translation>The 3D rebuild gave no result; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳没有结果：零件须是三维网格零件，且比壁厚的两倍厚，零件保持不变</source>
        <translation>Shelling gave no result: the part must be a 3D mesh part thicker than twice the wall; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳失败：零件不是封闭的实体（有开口或自相交），零件保持不变</source>
        <translation>Shelling failed: the part is not a closed solid (it has openings or self-intersections); the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳失败：简化后的内壁有开口或自相交，请减小简化程度，零件保持不变</source>
        <translation>Shelling failed: the simplified inner wall has openings or self-intersections; simplify less; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳失败：内壁有开口或自相交，零件保持不变</source>
        <translation>Shelling failed: the inner wall has openings or self-intersections; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳失败：简化使内壁偏离超过半个体素，壁厚不再准确，请减小简化程度，零件保持不变</source>
        <translation>Shelling failed: simplifying moved the inner wall more than half a voxel, so the wall would no longer be as thick as asked; simplify less; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳失败：无法打开零件底部，零件保持不变</source>
        <translation>Shelling failed: the bottom of the part could not be opened; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳失败：内壁与外壁相交，零件保持不变</source>
        <translation>Shelling failed: the inner wall crosses the outer wall; the part stays as it was</translation>
    </message>
    <message>
        <source>抽壳在体素误差 %1 mm 下约需 %2 内存，本机可用 %3</source>
        <translation>Shelling on a voxel error of %1 mm needs about %2 of memory, and this machine has %3 available</translation>
    </message>
    <message>
        <source>%1；体素误差不小于 %2 mm 时可以执行，零件保持不变</source>
        <translation>%1; it can run with a voxel error of %2 mm or more. The part stays as it was</translation>
    </message>
    <message>
        <source>%1；任何体素误差都放不下，零件保持不变</source>
        <translation>%1; no voxel error makes it fit. The part stays as it was</translation>
    </message>
    <message>
        <source>零件已经处于所选的摆放方式，没有旋转</source>
        <translation>The parts already lie as chosen; nothing was turned</translation>
    </message>
</context>
<context>
    <name>bvk::MeasurePart3D</name>
    <message>
        <source>平面</source>
        <translation>Plane</translation>
    </message>
    <message>
        <source>点</source>
        <translation>Point</translation>
    </message>
    <message>
        <source>方向%1</source>
        <translation>Direction %1</translation>
    </message>
    <message>
        <source>平面%1</source>
        <translation>Plane %1</translation>
    </message>
    <message>
        <source>起点</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>终点</source>
        <translation>End</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>顶点%1</source>
        <translation>Vertex %1</translation>
    </message>
    <message>
        <source>法向量</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>表面积</source>
        <translation>Surface area</translation>
    </message>
    <message>
        <source>三角形数量</source>
        <translation>Triangles</translation>
    </message>
    <message>
        <source>圆心</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>半径</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>叉积</source>
        <translation>Cross product</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>垂直距离</source>
        <translation>Perpendicular distance</translation>
    </message>
</context>
<context>
    <name>bvk::MergePart3D</name>
    <message>
        <source>没有高于平台的零件，无法合并支撑</source>
        <translation>No part is above the platform, so the supports cannot be merged</translation>
    </message>
    <message>
        <source>没有可合并的网格，零件保持不变</source>
        <translation>There is no mesh to merge; the parts stay as they were</translation>
    </message>
</context>
<context>
    <name>bvk::ModifyPart3D</name>
    <message>
        <source>网格简化失败，网格保持不变</source>
        <translation>The simplification failed; the mesh stays as it was</translation>
    </message>
    <message>
        <source>编辑后的网格没有面片，网格保持不变</source>
        <translation>The edited mesh would have no faces; the mesh stays as it was</translation>
    </message>
</context>
<context>
    <name>bvk::PackFlat2D</name>
    <message>
        <source>排样边界已无法继续收缩，放不下的零件将排列在平台旁</source>
        <translation>The nesting boundary cannot shrink any further; the parts that do not fit are placed beside the platform</translation>
    </message>
    <message>
        <source>排样所需内存不足，未排样的零件已排列在平台旁</source>
        <translation>Not enough memory for nesting; the parts not nested are placed beside the platform</translation>
    </message>
</context>
<context>
    <name>bvk::PackNest3D</name>
    <message>
        <source>%1个零件在平台上放不下，已排列在平台旁：%2</source>
        <translation>%1 parts did not fit on the platform and were placed beside it: %2</translation>
    </message>
    <message>
        <source>检测到存在内存溢出风险，请修改%1设置</source>
        <translation>This risks running out of memory; please change the%1setting</translation>
    </message>
    <message>
        <source>排样所需内存不足，未排样的零件已排列在平台旁</source>
        <translation>Not enough memory for nesting; the parts not nested are placed beside the platform</translation>
    </message>
</context>
<context>
    <name>bvk::ShoesPart3D</name>
    <message>
        <source>锥度倾角必须大于0度且小于90度</source>
        <translation>The taper angle must be above 0 and below 90 degrees</translation>
    </message>
    <message>
        <source>模型底面必须接触基板</source>
        <translation>The bottom of the model must touch the base plate</translation>
    </message>
    <message>
        <source>零件高度不足1毫米，无法自动确定鞋面高度</source>
        <translation>The part is lower than 1 mm, so the upper height cannot be found automatically</translation>
    </message>
    <message>
        <source>底面轮廓无法合并，零件未镂空</source>
        <translation>The bottom contours cannot be merged; the part was not hollowed</translation>
    </message>
    <message>
        <source>底面轮廓内放不下镂空单元，零件未镂空</source>
        <translation>No hollow cell fits inside the bottom contour; the part was not hollowed</translation>
    </message>
    <message>
        <source>镂空结果为空，零件未镂空</source>
        <translation>Hollowing gave nothing; the part was not hollowed</translation>
    </message>
    <message>
        <source>镂空结果不是封闭的实体，零件未镂空</source>
        <translation>Hollowing gave no closed solid; the part was not hollowed</translation>
    </message>
</context>
<context>
    <name>bvk::Slicer2D</name>
    <message>
        <source>扫描数据导出失败</source>
        <translation>The scan data could not be exported</translation>
    </message>
    <message>
        <source>扫描数据压缩失败：%1</source>
        <translation>The scan data could not be compressed: %1</translation>
    </message>
    <message>
        <source>正在预估打印时间</source>
        <translation>Estimating the print time</translation>
    </message>
    <message>
        <source>切层文件保存失败：%1</source>
        <translation>The slice file could not be saved: %1</translation>
    </message>
    <message>
        <source>切层文件保存失败：%1（文件名须以切层格式的后缀结尾：%2）</source>
        <translation>The slice file could not be saved: %1 (the file name must end in the suffix of a slice format: %2)</translation>
    </message>
    <message>
        <source>%1个切层文件保存失败</source>
        <translation>%1 slice files could not be saved</translation>
    </message>
    <message>
        <source>正在执行零件轻量化栅格设计</source>
        <translation>Designing the lightweight lattice</translation>
    </message>
    <message>
        <source>扫描数据有%1个文件写入失败</source>
        <translation>%1 scan data files could not be written</translation>
    </message>
    <message>
        <source>正在执行扫描路径规划</source>
        <translation>Planning the scan paths</translation>
    </message>
    <message>
        <source>正在更新扫描数据排序索引</source>
        <translation>Updating the scan order index</translation>
    </message>
    <message>
        <source>正在加载缓存，请稍后重试</source>
        <translation>The cache is loading; please try again later</translation>
    </message>
    <message>
        <source>无法创建切层任务文件夹</source>
        <translation>The slice job folder cannot be created</translation>
    </message>
    <message>
        <source>切层数据写入磁盘失败</source>
        <translation>The slice data could not be written to the disk</translation>
    </message>
    <message>
        <source>正在执行零件切层处理</source>
        <translation>Slicing the parts</translation>
    </message>
    <message>
        <source>正在加载切片缓存</source>
        <translation>Loading the slice cache</translation>
    </message>
    <message>
        <source>正在执行零件轮廓布尔裁剪</source>
        <translation>Clipping the part contours</translation>
    </message>
</context>
<context>
    <name>bvk::SplitPart3D</name>
    <message>
        <source>已选中零件的全部面片，没有可分裂的部分</source>
        <translation>All faces of the part are picked; nothing is left to split off</translation>
    </message>
    <message>
        <source>零件的壳体不是封闭的实体（有开口或自相交），未分裂</source>
        <translation>The shell of the part is not a closed solid (it has openings or self-intersections); it was not split</translation>
    </message>
    <message>
        <source>零件含有重合的壳体，无法按壳体分裂，未分裂</source>
        <translation>The part holds coincident shells that cannot be told apart; it was not split</translation>
    </message>
    <message>
        <source>零件只有一个壳体，未分裂</source>
        <translation>The part has a single shell; it was not split</translation>
    </message>
    <message>
        <source>零件是空心的（有内腔壳体），未分裂</source>
        <translation>The part is hollow (one shell is the wall of a cavity); it was not split</translation>
    </message>
</context>
<context>
    <name>bvk::Support3D</name>
    <message>
        <source>正在生成支撑数据</source>
        <translation>Generating the supports</translation>
    </message>
    <message>
        <source>正在初始化支撑设计</source>
        <translation>Preparing the support design</translation>
    </message>
    <message>
        <source>临时参数拷贝异常，请先配置缓存路径！</source>
        <translation>The temporary parameters could not be copied; please set the cache folder first!</translation>
    </message>
    <message>
        <source>支撑设计没有生成任何支撑网格，零件保持不变</source>
        <translation>The support design gave no support mesh; the parts stay as they were</translation>
    </message>
</context>
<context>
    <name>bvk::TextMeshes</name>
    <message>
        <source>字体“%1”中没有字符“%2”（%3），无法生成文字</source>
        <translation>The font “%1” has no character “%2” (%3); the text cannot be made</translation>
    </message>
</context>
<context>
    <name>ParamLock</name>
    <message>
        <source>齿科场景下修改参数库需要管理员密码。打印只需选用已有的参数（例如 Starter 开头的示例参数）；如需自行修改参数，请在 首选项 &gt; 交互 &gt; 应用场景 中切换到其他场景。</source>
        <translation>In the dental scenario, changing the parameter library needs the administrator password. A print only needs sets that are already there (such as the starter sets whose names begin with Starter); to change sets yourself, switch to another scenario under Preferences &gt; Interaction &gt; Application scenario.</translation>
    </message>
</context>
<context>
    <name>ParameterDialogUI</name>
    <message>
        <source>位置：首选项 &gt; 切片 &gt; 参数文件</source>
        <translation>It is set under Preferences &gt; Slicing &gt; Parameter file.</translation>
    </message>
</context>
<context>
    <name>Support3dToolUI</name>
    <message>
        <source>所选零件是开放网格（有破洞或法向反转），找不到需要支撑的区域，没有生成支撑。请先用%1工具修复零件，再生成支撑。</source>
        <translation>The selected part is an open mesh (it has holes or inverted normals): no area that needs supports was found and no supports were made. Repair the part with the %1 tool first, then generate the supports.</translation>
    </message>
</context>
<context>
    <name>Dental3dToolUI</name>
    <message>
        <source>没有选中的零件，%1没有执行。请先选中要处理的零件（在零件列表中勾选%2，或在视图中点选零件），再执行这一步。</source>
        <translation>No part is selected, so%1was not run. Select the parts to work on first (tick%2in the part list, or click the parts in the view), then run this step again.</translation>
    </message>
</context>
<context>
    <name>Support3dToolUI</name>
    <message>
        <source>没有选中的零件，没有生成支撑。请先选中要加支撑的零件（在零件列表中勾选%1，或在视图中点选零件），再生成支撑。</source>
        <translation>No part is selected, so no supports were made. Select the parts to support first (tick%1in the part list, or click the parts in the view), then generate the supports again.</translation>
    </message>
    <message>
        <source>所选零件没有需要支撑的悬垂区域，没有生成支撑。</source>
        <translation>The selected parts have no overhang that needs supports, so no supports were made.</translation>
    </message>
</context>
</TS>
